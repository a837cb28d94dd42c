// The built-in language tables: every language's tables against the format
// checker, languages 1 and 4 byte for byte against their readable lists, the
// word characters of each class table, and the checker itself against
// tables broken on purpose.
//
// Adding a language: one row in language_rows() (its numbers, rules and word
// characters) is all the tests below need.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "words/bucket_key.h"
#include "format/rev5_layout.h"
#include "language/char_tables.h"
#include "language/language.h"
#include "language/table_format.h"
#include "language/tables/builtin_tables.h"
#include "support/table_check.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"

namespace {

// The tables of languages 1 and 4 in their readable notation: class bytes
// and other bytes decimal, letters quoted, bytes from 0x80 up in hexadecimal,
// key strings as digits d for the class bytes 16 + d.

// ---- Language 1 ----

const char LANGUAGE_1_CODES[] =
    "0 (0, 0); 1 (4, 11); 2 (5, 11); 3 (6, 11); 4 (8, 11); 5 (9, 11); 6 (9, 20); 7 (11, 11); "
    "8 (11, 20); 9 (space, 11); 10 (apostrophe, 11); 11 (hyphen, 11); 12 ('a', 24); "
    "13 ('b', 18); 14 ('b', 19); 15 ('c', 11); 16 ('c', 18); 17 ('c', 20); 18 ('c', 25); "
    "19 ('d', 18); 20 ('e', 11); 21 ('e', 24); 22 ('f', 21); 23 ('g', 11); 24 ('g', 18); "
    "25 ('g', 20); 26 ('h', 11); 27 ('i', 11); 28 ('i', 24); 29 ('j', 18); 30 ('k', 11); "
    "31 ('k', 18); 32 ('k', 25); 33 ('l', 11); 34 ('l', 23); 35 ('m', 22); 36 ('n', 22); "
    "37 ('o', 24); 38 ('p', 11); 39 ('p', 19); 40 ('p', 21); 41 ('q', 18); 42 ('r', 23); "
    "43 ('s', 20); 44 ('s', 25); 45 ('t', 11); 46 ('t', 18); 47 ('t', 20); 48 ('u', 11); "
    "49 ('u', 23); 50 ('u', 24); 51 ('v', 21); 52 ('w', 11); 53 ('w', 23); 54 ('x', 18); "
    "55 ('x', 20); 56 ('y', 24); 57 ('z', 20)";

const char LANGUAGE_1_CLASS_RULES[] =
    "Yc 9, Yk 9, Yl 7, Yx 4, a 8, b 3, bb 3, c 2, cc 2, d 2, dd 2, e 8, f 5, ff 5, g 2, gg 2, "
    "i 8, j 2, k 2, kk 2, m 6, mm 6, n 6, nn 6, o 8, p 3, pp 3, q 2, r 7, rr 7, s 4, ss 4, t 2, "
    "tt 2, u 8, v 5, vv 5, w 7, ww 7, y 8, z 4, zz 4";

const char LANGUAGE_1_STRING_RULES[] =
    "Yce 42, Yci 42, Ycy 42, Ych 65, Ysh 65, Ygh 26, Ygn 20, Ykn 20, Ypn 20, Yps 17, Ypt 14, "
    "Ysce 33, Ysci 33, Yscy 33, Ywr 23, ah 34, au 34, aw 34, ew 34, iw 34, ow 34, uw 34, "
    "augh 55, eigh 55, bt 16, cce 68, cci 75, ce 25, ci 25, cy 25, ceZ 82, cht 29, eZ 37, "
    "gh 22, th 22, ght 10, gnZ 87, ld 10, lf 13, ll 40, ng 31, ngue 50, ough 60, ph 28, qu 19, "
    "queZ 92, tial 45, tiateZ 99, tion 37, tiousZ 110, x 121";

const char LANGUAGE_1_RULE_STRINGS[] =
    "0: 11 18; 3: 11 21; 6: 18 11; 9: 18 23; 12: 20 11; 15: 20 24; 18: 21 11; 21: 22 11; "
    "24: 24 11; 27: 'e' 11; 30: 'l' 11 9 11; 35: 11 11 18; 39: 11 18; 42: 11 20; 45: 11 22; "
    "48: 11 23; 51: 18 11; 54: 18 11 11; 58: 20 11 24; 62: 20 11 24 22; 67: 20 24; "
    "70: 20 24 24 11; 75: 22 11 11 11; 80: 24 11 11 11; 85: 24 11 20 11; 90: 25 11; "
    "93: 'c' 18 9 20 'e' 24; 100: 'c' 18 9 20 'i' 24; 107: 'c' 20 'e' 11; 112: 'g' 11 'n' 22; "
    "117: 'q' 18 'u' 11 'e' 11; 124: 't' 20 'i' 24 'a' 24 't' 18 'e' 11; "
    "135: 't' 20 'i' 24 'o' 24 'u' 11 's' 20; 146: 'x' 18 11 20";

const char LANGUAGE_1_KEYS[] =
    "0: (empty), 22, 222, 22322, 2244, 2262722, 22724, 23, 233464, 23724\n"
    "10: 24, 242, 24242, 2426464, 2427464, 24346624, 2442, 2462622, 24727, 2526\n"
    "20: 257, 26, 262, 262424, 2632, 2642, 266225, 26746, 272, 2724\n"
    "30: 27264, 2732, 274, 27437, 2754, 27622, 2764, 2766, 3, 32\n"
    "40: 322, 32274, 3242, 326, 3266, 3274, 332, 34, 3423, 343\n"
    "50: 3464, 356, 3622, 3627, 364274, 37, 37224, 37244, 3726722, 37342\n"
    "60: 37422, 3746, 375264, 3762, 3766, 42, 422, 42242, 423424, 4244234\n"
    "70: 4262, 42662, 4272374, 4274, 42764, 4324, 4344264, 4372, 437627, 444\n"
    "80: 454, 462, 46262, 46344, 4646272, 47, 4727, 47546, 52, 52275\n"
    "90: 524646, 5274, 54, 54324, 5544, 562466, 5662, 5722, 57266242, 5742\n"
    "100: 575644, 577, 62, 622, 6225, 62362, 6242724, 6256, 626274, 62664732\n"
    "110: 62724, 6274, 627546, 63, 6342, 6372464, 64, 64223, 64272, 64424\n"
    "120: 64644, 6524, 6563, 662, 662664, 66426, 66644, 67222, 674, 6764\n"
    "130: 72, 722, 72254, 724, 7243274, 726, 7264, 727, 7274, 73\n"
    "140: 73424, 7374, 742, 742727, 7454, 7474, 7542, 75762, 762224, 7627766\n"
    "150: 7647, 76722, 774, 92, 924, 9264, 9324, 937464, 9454, 95754\n"
    "160: 9624246, 96273724, 96364274, 9643, 96544, 96674, 972274, 973, 974266, 97624\n";

// ---- Language 4 ----

const char LANGUAGE_4_CODES[] =
    "0 (0, 0); 1 (4, 11); 2 (5, 11); 3 (6, 11); 4 (8, 11); 5 (9, 11); 6 (11, 11); 7 (space, 11); "
    "8 (apostrophe, 11); 9 (hyphen, 11); 10 ('a', 24); 11 (0xA0, 24); 12 ('b', 19); "
    "13 ('c', 18); 14 ('d', 20); 15 ('e', 24); 16 (0x82, 24); 17 ('f', 19); 18 ('g', 20); "
    "19 ('h', 11); 20 ('i', 24); 21 (0xA1, 24); 22 ('j', 18); 23 ('k', 18); 24 ('l', 23); "
    "25 ('m', 21); 26 ('n', 21); 27 ('o', 24); 28 (0xA2, 24); 29 ('p', 19); 30 ('q', 18); "
    "31 ('r', 22); 32 ('s', 18); 33 ('t', 20); 34 ('u', 24); 35 (0x81, 24); 36 (0xA3, 24); "
    "37 ('v', 19); 38 ('w', 24); 39 ('x', 18); 40 ('y', 24); 41 ('z', 18); 42 (0xA4, 21)";

const char LANGUAGE_4_RULES[] =
    "a 8, b 3, bb 3, c 2, cc 2, d 4, dd 4, e 8, f 3, ff 3, g 4, gg 4, i 8, j 2, jj 2, k 2, "
    "kk 2, l 7, ll 7, m 5, mm 5, n 5, nn 5, o 8, p 3, pp 3, q 2, qq 2, r 6, rr 6, s 2, ss 2, "
    "t 4, tt 4, u 8, v 3, vv 3, w 8, x 2, xx 2, y 8, z 2, zz 2, 0x81 8, 0x82 8, 0xA0 8, 0xA1 8, "
    "0xA2 8, 0xA3 8, 0xA4 5, 0xA4 0xA4 5";

const char LANGUAGE_4_KEYS[] =
    "0: (empty), 22, 222, 2224, 2232, 22365, 2242, 22432, 22452, 2246\n"
    "10: 22467, 2254, 226, 2262, 22636, 227, 232, 23224, 23245, 23262\n"
    "20: 23376, 23435, 23462, 235, 23544, 2362, 23624, 23632, 23637, 23646\n"
    "30: 23652, 23655, 23673, 23726, 2375, 23765, 242, 24222, 24252, 24352\n"
    "40: 2442, 245, 24536, 24572, 2462, 24624, 24637, 24652, 24654, 24662\n"
    "50: 2473, 252, 25222, 25236, 25245, 25246, 2525, 2526, 25265, 25274\n"
    "60: 25322, 2534, 25346, 25353, 25362, 25364, 25365, 25366, 25372, 25374\n"
    "70: 254, 25422, 25425, 25432, 2545, 25453, 25455, 25462, 25463, 25464\n"
    "80: 25465, 25467, 25476, 25526, 25562, 25626, 25723, 26, 262, 2622\n"
    "90: 2624, 26252, 2626, 263, 26352, 264, 26424, 2645, 26465, 26522\n"
    "100: 26555, 2672, 2722, 2725, 2727, 2734, 27363, 2742, 27446, 275\n"
    "110: 27536, 2756, 27626, 3, 322, 32225, 323, 32374, 3242, 32426\n"
    "120: 32452, 32462, 32466, 3252, 32542, 326, 32622, 3266, 3276, 3352\n"
    "130: 3365, 34, 3422, 34265, 3444, 34532, 3462, 3465, 3472, 352\n"
    "140: 3525, 35324, 3542, 35426, 35454, 35462, 3547, 35552, 35744, 362\n"
    "150: 3622, 36224, 36234, 3624, 36243, 36246, 36252, 36254, 36257, 36263\n"
    "160: 36275, 36323, 36335, 36346, 36354, 36362, 36372, 3642, 36423, 36427\n"
    "170: 36446, 36454, 36462, 36465, 365, 36522, 36526, 36542, 36545, 36552\n"
    "180: 3657, 3665, 36754, 372, 37225, 37246, 37262, 37354, 3742, 3744\n"
    "190: 37462, 375, 37526, 37546, 376, 3765, 42, 422, 42224, 42244\n"
    "200: 42265, 42324, 42335, 42346, 42354, 42362, 42363, 42364, 42365, 42372\n"
    "210: 42376, 4242, 42425, 42443, 42454, 4246, 42463, 42465, 42472, 42524\n"
    "220: 4253, 42536, 42537, 42542, 42546, 42552, 4256, 42566, 4262, 42632\n"
    "230: 42642, 42646, 42654, 4272, 42732, 42754, 42766, 43243, 43432, 43542\n"
    "240: 43622, 43646, 43665, 44, 4432, 4462, 4472, 452, 45246, 45365\n"
    "250: 4542, 45442, 45465, 45542, 45625, 46, 4622, 46236, 46246, 46255\n"
    "260: 463, 46325, 46352, 46376, 46422, 4644, 46462, 465, 46522, 46523\n"
    "270: 46524, 46526, 4654, 46554, 4662, 47, 4727, 4742, 47465, 476\n"
    "280: 52, 5222, 52254, 52326, 52374, 52442, 52464, 5252, 5254, 52552\n"
    "290: 526, 52624, 52642, 52652, 527, 52735, 52762, 53225, 53246, 53325\n"
    "300: 5344, 53465, 53525, 53554, 53623, 53632, 53645, 53654, 53676, 53724\n"
    "310: 53735, 53754, 54, 5422, 54242, 54262, 54354, 54452, 5452, 5454\n"
    "320: 54562, 5462, 54622, 54625, 54632, 54637, 54646, 54652, 54654, 54665\n"
    "330: 54723, 54765, 5523, 55252, 55324, 5542, 55452, 5552, 5566, 56225\n"
    "340: 563, 56432, 56474, 56572, 57, 57265, 57425, 57465, 6, 622\n"
    "350: 62246, 62343, 62365, 624, 6244, 62462, 62467, 62527, 6255, 6262\n"
    "360: 62646, 62725, 63, 6324, 63262, 6342, 63464, 63544, 63625, 63646\n"
    "370: 63655, 63725, 63746, 642, 64242, 64322, 645, 64542, 646, 64624\n"
    "380: 6465, 64735, 652, 65255, 65364, 6543, 655, 6556, 662, 67232\n"
    "390: 67524, 722, 72456, 7252, 7262, 732, 7354, 73642, 74, 744\n"
    "400: 746, 7465, 752, 754, 75522, 76\n";

// ---- Languages 2, 3, 5, 7 and 10 ----
//
// Their tables were designed for this system around a few given entries
// (see CharacteristicEntries below); their rules are listed here as the
// language files define them, so that the trie walk is checked against a
// list kept apart from the one the trie is built from.

// ---- Language 2 ----

const char LANGUAGE_2_CLASS_RULES[] =
    "a 8, aa 8, b 3, bb 3, c 2, d 2, dd 2, e 8, ee 8, f 5, ff 5, g 2, gg 2, i 8, j 8, k 2, kk 2, "
    "m 6, mm 6, n 6, nn 6, o 8, oo 8, p 3, pp 3, q 2, r 7, rr 7, s 4, ss 4, t 2, tt 2, u 8, v 5, "
    "w 5, y 8, 0x81 8, 0x84 8, 0x94 8, 0xE1 4";

const char LANGUAGE_2_STRING_RULES[] =
    "ll 10, sch 10, x 14, z 19";

// ---- Language 3 ----

const char LANGUAGE_3_CLASS_RULES[] =
    "a 8, b 3, bb 3, c 2, cc 2, d 2, dd 2, e 8, ee 8, f 5, ff 5, g 2, gg 2, i 8, j 4, k 2, l 7, "
    "ll 7, m 6, mm 6, n 6, nn 6, o 8, oo 8, p 3, pp 3, q 2, r 7, rr 7, s 4, ss 4, t 2, tt 2, "
    "u 8, v 5, w 5, y 8, z 4, zz 4, 0x81 8, 0x82 8, 0x83 8, 0x84 8, 0x85 8, 0x87 2, 0x87 0x87 2, "
    "0x88 8, 0x89 8, 0x8A 8, 0x8B 8, 0x8C 8, 0x8D 8, 0x93 8, 0x94 8, 0x95 8, 0x96 8, 0x97 8";

const char LANGUAGE_3_STRING_RULES[] =
    "bZ 31, ce 25, ci 25, cy 25, c 0x82 25, c 0x88 25, c 0x8A 25, c 0x8C 25, ch 22, chl 14, "
    "chr 14, ck 13, cqu 10, dZ 34, eZ 37, entZ 35, erZ 47, ersZ 52, esZ 42, ge 25, gi 25, gy 25, "
    "g 0x82 25, g 0x88 25, g 0x8A 25, g 0x8C 25, gh 19, gn 16, gsZ 59, gt 10, gue 18, gui 18, "
    "gu 0x82 18, gu 0x88 18, gu 0x8A 18, ill 64, kh 19, mentZ 71, pZ 40, ph 28, pt 13, qu 19, "
    "sZ 43, sce 26, sci 26, sc 0x82 26, sc 0x88 26, sc 0x8A 26, sch 22, sh 22, tZ 46, th 19, "
    "tion 30, wh 28, x 80, xZ 49, zZ 52, 0x87 e 25, 0x87 i 25, 0x87 y 25, 0x87 0x82 25, "
    "0x87 0x88 25, 0x87 0x8A 25, 0x87 0x8C 25";

// ---- Language 5 ----

const char LANGUAGE_5_CLASS_RULES[] =
    "a 8, b 3, bb 3, c 2, cc 2, d 4, dd 4, e 8, ee 8, f 3, ff 3, g 6, gg 6, i 8, ii 8, j 8, k 2, "
    "kk 2, l 7, ll 7, m 5, mm 5, n 5, nn 5, o 8, oo 8, p 3, pp 3, q 2, qq 2, r 7, rr 7, s 2, "
    "ss 2, t 4, tt 4, u 8, v 3, vv 3, w 3, x 2, y 8, z 2, zz 2, 0x82 8, 0x85 8, 0x8A 8, 0x8D 8, "
    "0x95 8, 0x97 8";

const char LANGUAGE_5_STRING_RULES[] =
    "cci 10, cc 0x8D 17, ci 10, c 0x8D 10, ggi 24, gg 0x8D 31, gi 13, g 0x8D 13, hh 16";

// ---- Language 7 ----

const char LANGUAGE_7_CLASS_RULES[] =
    "a 8, b 3, bb 3, c 2, cc 2, d 2, dd 2, e 8, ee 8, f 5, ff 5, g 2, gg 2, i 8, j 8, k 2, kk 2, "
    "l 7, m 6, mm 6, n 6, nn 6, o 8, p 3, pp 3, q 2, r 7, rr 7, s 4, ss 4, t 2, tt 2, u 8, v 5, "
    "vv 5, w 5, y 8, z 4, zz 4, 0x82 8, 0x84 8, 0x86 8, 0x94 8";

const char LANGUAGE_7_STRING_RULES[] =
    "hh 10, ll 15, x 10";

// ---- Language 10 ----

const char LANGUAGE_10_CLASS_RULES[] =
    "a 8, aa 8, b 5, bb 5, c 2, cc 2, d 4, dd 4, e 8, ee 8, f 5, ff 5, g 2, gg 2, i 8, j 8, k 2, "
    "kk 2, l 7, ll 7, m 6, mm 6, n 6, nn 6, o 8, oo 8, p 5, pp 5, q 2, r 7, rr 7, s 3, ss 3, "
    "t 4, tt 4, u 8, uu 8, v 5, w 5, x 2, y 8, z 3, zz 3, 0x81 8, 0x82 8, 0x82 0x82 8, 0x85 8, "
    "0x89 8, 0x8A 8, 0x8B 8, 0x8D 8, 0x94 8, 0x95 8, 0x97 8, 0xA0 8, 0xA1 8, 0xA2 8, "
    "0xA2 0xA2 8, 0xA3 8";

const char LANGUAGE_10_STRING_RULES[] =
    "cce 10, cci 17, ccy 24, cc 0x82 31, cc 0x89 38, cc 0x8A 45, cc 0x8B 52, cc 0x8D 59, "
    "cc 0xA1 66, cc 0xC8 73, ce 10, ci 10, cy 10, c 0x82 10, c 0x89 10, c 0x8A 10, c 0x8B 10, "
    "c 0x8D 10, c 0xA1 10, c 0xC8 10, hh 13";

// ---- Readers of the notation ----------------------------------------------------

std::vector<uint8_t> bytes_of(const std::string& words) {
  std::vector<uint8_t> bytes;
  std::stringstream in(words);
  for (std::string w; in >> w;) {
    if (w == "space") bytes.push_back(' ');
    else if (w == "apostrophe") bytes.push_back('\'');
    else if (w == "hyphen") bytes.push_back('-');
    else if (w.size() == 3 && w[0] == '\'') bytes.push_back(static_cast<uint8_t>(w[1]));
    else if (w.rfind("0x", 0) == 0) bytes.push_back(static_cast<uint8_t>(std::strtol(w.c_str() + 2, nullptr, 16)));
    else bytes.push_back(static_cast<uint8_t>(std::atoi(w.c_str())));
  }
  return bytes;
}

// "0 (0, 0); 1 (4, 11); ..." as code_count * 2 bytes, checking the numbering.
std::vector<uint8_t> codes_of(const char* text) {
  std::vector<uint8_t> bytes;
  std::stringstream items(text);
  int expected_index = 0;
  for (std::string item; std::getline(items, item, ';');) {
    size_t open = item.find('('), comma = item.rfind(','), close = item.rfind(')');
    EXPECT_EQ(std::atoi(item.substr(0, open).c_str()), expected_index) << item;
    expected_index++;
    std::vector<uint8_t> character = bytes_of(item.substr(open + 1, comma - open - 1));
    std::vector<uint8_t> class_byte = bytes_of(item.substr(comma + 1, close - comma - 1));
    EXPECT_EQ(character.size(), 1u) << item;
    EXPECT_EQ(class_byte.size(), 1u) << item;
    bytes.insert(bytes.end(), character.begin(), character.end());
    bytes.insert(bytes.end(), class_byte.begin(), class_byte.end());
  }
  return bytes;
}

// "0: 11 18; 3: 11 21; ..." as the whole rule-string area, each string
// followed by its 0 byte at the offset the list gives.
std::vector<uint8_t> rule_strings_of(const char* text) {
  std::vector<uint8_t> bytes;
  std::stringstream items(text);
  for (std::string item; std::getline(items, item, ';');) {
    size_t colon = item.find(':');
    EXPECT_EQ(static_cast<size_t>(std::atoi(item.substr(0, colon).c_str())), bytes.size()) << item;
    std::vector<uint8_t> s = bytes_of(item.substr(colon + 1));
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  return bytes;
}

// "0: (empty), 22, ...\n10: ..." as key strings of class bytes.
std::vector<std::string> keys_of(const char* text) {
  std::vector<std::string> keys;
  std::stringstream rows(text);
  for (std::string row; std::getline(rows, row);) {
    size_t colon = row.find(':');
    EXPECT_EQ(static_cast<size_t>(std::atoi(row.substr(0, colon).c_str())), keys.size()) << row;
    std::stringstream items(row.substr(colon + 1));
    for (std::string item; std::getline(items, item, ',');) {
      std::string key;
      for (char c : item) {
        if (c >= '0' && c <= '9') key += static_cast<char>(16 + (c - '0'));
      }
      keys.push_back(key);
    }
  }
  return keys;
}

std::vector<RuleSource> joined(std::vector<RuleSource> a, const std::vector<RuleSource>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- One row per built-in language -----------------------------------------------

struct CharacterRange {
  uint8_t first;
  uint8_t last;
};

struct LanguageRow {
  TableExpectation expected;
  // The word characters besides bytes 4 to 6, apostrophe, hyphen, period
  // and the ASCII letters.
  bool space_is_word;
  std::vector<CharacterRange> further_word_characters;
};

const std::vector<LanguageRow>& language_rows() {
  static const std::vector<LanguageRow> rows = [] {
    std::vector<RuleSource> rules_1 =
        joined(rules_from_text(LANGUAGE_1_CLASS_RULES), rules_from_text(LANGUAGE_1_STRING_RULES));
    std::vector<RuleSource> rules_4 = rules_from_text(LANGUAGE_4_RULES);
    auto rules_of = [](const char* class_rules, const char* string_rules) {
      return joined(rules_from_text(class_rules), rules_from_text(string_rules));
    };
    const std::vector<uint8_t> classes = class_byte_alphabet("234567");
    const std::vector<uint8_t> letters = {'b', 'c', 'd', 'f', 'g', 'k', 'm', 'n', 'p',
                                          'q', 'r', 's', 't', 'v', 'w', 'x', 'z', 0xE1};
    // Each expectation: language, key_count, code_count, lowest_code,
    // code_radix, unknown_code, trie_size, bank2_offset; class rules, string
    // rules, rule-string bytes; key alphabet, longest key; the rules.
    return std::vector<LanguageRow>{
        {{1, 170, 58, 12, 46, 7, 159, 35, 42, 51, 151, class_byte_alphabet("2345679"), 8, rules_1}, true, {}},
        {{4, 406, 43, 10, 32, 6, 117, 0, 51, 0, 1, class_byte_alphabet("234567"), 5, rules_4},
         true,
         {{0x81, 0x82}, {0x90, 0x90}, {0x9A, 0x9A}, {0xA0, 0xA5}, {0xB5, 0xB8}}},
        {{6, 170, 58, 12, 46, 7, 159, 35, 42, 51, 151, class_byte_alphabet("2345679"), 8, rules_1}, true, {}},
        {{2, 295, 41, 10, 27, 6, 190, 5, 40, 4, 19, letters, 3,
          rules_of(LANGUAGE_2_CLASS_RULES, LANGUAGE_2_STRING_RULES)},
         false,
         {{0x81, 0x81}, {0x84, 0x84}, {0x8E, 0x8E}, {0x94, 0x94}, {0x99, 0x9A}, {0xE1, 0xE1}}},
        {{3, 260, 72, 9, 63, 6, 172, 45, 57, 64, 120, classes, 9,
          rules_of(LANGUAGE_3_CLASS_RULES, LANGUAGE_3_STRING_RULES)},
         false,
         {{0x80, 0x85}, {0x87, 0x8E}, {0x90, 0x90}, {0x93, 0x97}, {0x99, 0x9A}, {0xB0, 0xB4}, {0xB9, 0xBF}}},
        {{5, 373, 44, 10, 34, 6, 122, 11, 50, 9, 39, classes, 5,
          rules_of(LANGUAGE_5_CLASS_RULES, LANGUAGE_5_STRING_RULES)},
         true,
         {{0x82, 0x82}, {0x85, 0x85}, {0x8A, 0x8A}, {0x8D, 0x8D}, {0x90, 0x90}, {0x95, 0x95}, {0x97, 0x97},
          {0xB0, 0xB4}}},
        {{7, 336, 41, 11, 30, 6, 106, 10, 43, 3, 15, classes, 5,
          rules_of(LANGUAGE_7_CLASS_RULES, LANGUAGE_7_STRING_RULES)},
         true,
         {{0x82, 0x82}, {0x84, 0x84}, {0x86, 0x86}, {0x8E, 0x90}, {0x94, 0x94}, {0x99, 0x99}}},
        {{10, 263, 52, 10, 41, 6, 155, 8, 59, 21, 78, classes, 5,
          rules_of(LANGUAGE_10_CLASS_RULES, LANGUAGE_10_STRING_RULES)},
         true,
         {{0x81, 0x82}, {0x85, 0x85}, {0x89, 0x8B}, {0x8D, 0x8D}, {0x90, 0x90}, {0x94, 0x95}, {0x97, 0x97},
          {0x99, 0x9A}, {0xA0, 0xA3}, {0xB0, 0xBA}, {0xC8, 0xC9}}},
    };
  }();
  return rows;
}

// A row for exactly the codes with built-in tables, each with a record and
// a descriptor of its own code.
TEST(LanguageTablesTest, EveryLanguageHasARow) {
  for (int16_t code = -1; code <= 13; code++) {
    bool has_row = false;
    for (const LanguageRow& row : language_rows()) has_row |= row.expected.language == code;
    const LanguageDescriptor* d = language_builtin_descriptor(code);
    const LanguageRecord* r = language_builtin_record(code);
    EXPECT_EQ(d != nullptr, has_row) << "language " << code;
    EXPECT_EQ(r != nullptr, has_row) << "language " << code;
    if (d != nullptr) {
      EXPECT_EQ(d->language, code);
    }
    if (r != nullptr) {
      EXPECT_EQ(r->language, code);
    }
  }
}

TEST(LanguageTablesTest, EveryLanguagePassesTheChecker) {
  for (const LanguageRow& row : language_rows()) {
    const LanguageDescriptor* d = language_builtin_descriptor(row.expected.language);
    ASSERT_NE(d, nullptr) << "language " << row.expected.language;
    std::vector<std::string> problems = check_language_tables(*d, row.expected);
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << "language " << row.expected.language << ":" << all;
  }
}

TEST(LanguageTablesTest, WordCharactersOfEachClassTable) {
  for (const LanguageRow& row : language_rows()) {
    const LanguageDescriptor* d = language_builtin_descriptor(row.expected.language);
    ASSERT_NE(d, nullptr);
    bool word[256] = {};
    for (int c : {4, 5, 6, int('\''), int('-'), int('.')}) word[c] = true;
    for (int c = 'A'; c <= 'Z'; c++) word[c] = word[c + 32] = true;
    word[' '] = row.space_is_word;
    for (CharacterRange r : row.further_word_characters) {
      for (int c = r.first; c <= r.last; c++) word[c] = true;
    }
    for (int c = 0; c < 256; c++) {
      EXPECT_EQ((d->class_table[c] & CLASS_WORD) != 0, word[c])
          << "language " << row.expected.language << ", byte 0x" << std::hex << c;
    }
  }
}

// ---- Languages 1 and 4 byte for byte ----------------------------------------------

std::vector<uint8_t> code_bytes(const LanguageDescriptor& d) {
  return std::vector<uint8_t>(d.code_table, d.code_table + 2 * d.code_count);
}

std::vector<std::string> key_strings(const LanguageDescriptor& d) {
  std::vector<std::string> keys;
  for (int i = 0; i < d.key_count; i++) keys.emplace_back(reinterpret_cast<const char*>(d.key_table[i]));
  return keys;
}

TEST(LanguageTablesTest, LanguageOneAsListed) {
  const LanguageDescriptor& d = LANGUAGE_1_DESCRIPTOR;
  EXPECT_EQ(code_bytes(d), codes_of(LANGUAGE_1_CODES));
  std::vector<uint8_t> strings = rule_strings_of(LANGUAGE_1_RULE_STRINGS);
  ASSERT_EQ(strings.size(), 151u);
  EXPECT_EQ(std::vector<uint8_t>(d.rule_strings, d.rule_strings + 151), strings);
  EXPECT_EQ(key_strings(d), keys_of(LANGUAGE_1_KEYS));
}

TEST(LanguageTablesTest, LanguageFourAsListed) {
  const LanguageDescriptor& d = LANGUAGE_4_DESCRIPTOR;
  EXPECT_EQ(code_bytes(d), codes_of(LANGUAGE_4_CODES));
  EXPECT_EQ(d.rule_strings[0], 0);
  EXPECT_EQ(key_strings(d), keys_of(LANGUAGE_4_KEYS));
}

// Language 1's class table holds more than CLASS_WORD: capitals, small
// letters, vowels and punctuation have bits of their own.
TEST(LanguageTablesTest, LanguageOneClassTableAsStored) {
  const std::string vowels = "aeiou";
  const std::string punctuation = std::string(1, '\0') + "!\"$&),:;<>?`";
  for (int c = 0; c < 256; c++) {
    uint8_t expected = 0;
    if (c >= 4 && c <= 6) expected = 0x01;
    else if (c >= 'A' && c <= 'Z') expected = vowels.find(static_cast<char>(c + 32)) != std::string::npos ? 0x23 : 0x03;
    else if (c >= 'a' && c <= 'z') expected = vowels.find(static_cast<char>(c)) != std::string::npos ? 0x25 : 0x05;
    else if (c == ' ' || c == '\'' || c == '-' || c == '.') expected = 0x09;
    else if (punctuation.find(static_cast<char>(c)) != std::string::npos) expected = 0x08;
    EXPECT_EQ(LANGUAGE_1_DESCRIPTOR.class_table[c], expected) << "byte 0x" << std::hex << c;
  }
}

// ---- The given entries of languages 2, 3, 5, 7 and 10 -----------------------------

// A rule the tables must hold: a class rule (no string) or a string rule
// with the string its value selects. A value of -1 accepts any value from
// `lowest` to `highest`.
struct GivenRule {
  int16_t language;
  std::string key;
  int value;
  std::vector<uint8_t> string;
  int lowest = 0;
  int highest = 0;
};

std::vector<GivenRule> given_rules() {
  std::vector<GivenRule> rules = {
      {2, "ll", 10, {'l', 11, 9, 11}},
      {2, "sch", 10, {20, 11, 11}},
      {2, "x", 14, {'x', 18, 11, 20}},
      {2, "z", 19, {'z', 18, 11, 20}},
      {2, "\x81", 8, {}},
      {2, "\x84", 8, {}},
      {2, "\x94", 8, {}},
      {2, "\xE1", 4, {}},
      {3, "eZ", 37, {'e', 11}},
      {3, "entZ", 35, {'e', 11, 'n', 11, 't', 11}},
      {3, "ersZ", 52, {'e', 24, 'r', 11, 's', 11}},
      {3, "mentZ", 71, {'m', 22, 'e', 24, 'n', 11, 't', 11}},
      {3, "\x87", 2, {}},
      {3, "\x87\x87", 2, {}},
      {5, "cci", 10, {'c', 18, 9, 11, 'i', 11}},
      {5, "ci", 10, {18, 11}},
      {5, "ggi", 24, {'g', 22, 9, 11, 'i', 11}},
      {5, "gi", 13, {22, 11}},
      {5, "hh", 16, {'h', 11, 9, 11}},
      {5, "cc\x8D", -1, {'c', 18, 9, 11, 0x8D, 11}, 10, 126},
      {5, "c\x8D", 10, {18, 11}},
      {5, "gg\x8D", -1, {'g', 22, 9, 11, 0x8D, 11}, 10, 126},
      {5, "g\x8D", 13, {22, 11}},
      {7, "hh", 10, {'h', 11, 9, 11}},
      {7, "ll", 15, {'l', 11, 9, 11}},
      {7, "x", 10, {'x', 18, 11, 20}},
      {10, "cce", 10, {'c', 19, 9, 11, 'e', 24}},
      {10, "cci", 17, {'c', 19, 9, 11, 'i', 24}},
      {10, "ccy", 24, {'c', 19, 9, 11, 'y', 24}},
      {10, "hh", 13, {'h', 11, 9, 11}},
  };
  // Language 3: a final single consonant is silent; c and 0x87 are soft
  // before the front vowels; the accented vowels are vowels.
  for (char c : std::string("bdpstxz")) {
    rules.push_back({3, std::string(1, c) + "Z", -1, {static_cast<uint8_t>(c), 11}, 10, 126});
  }
  for (const char* soft : {"c", "\x87"}) {
    for (int v : {int('e'), int('i'), int('y'), 0x82, 0x88, 0x8A, 0x8C}) {
      rules.push_back({3, std::string(soft) + static_cast<char>(v), 25, {20, 24}});
    }
  }
  for (auto [first, last] : {std::pair{0x81, 0x85}, {0x88, 0x8D}, {0x93, 0x97}}) {
    for (int v = first; v <= last; v++) rules.push_back({3, std::string(1, static_cast<char>(v)), 8, {}});
  }
  // Language 10: c is soft before e, i, y and their accented forms, and cc
  // there keeps the vowel as written.
  for (int v : {int('e'), int('i'), int('y'), 0x82, 0x89, 0x8A, 0x8B, 0x8D, 0xA1, 0xC8}) {
    rules.push_back({10, std::string("c") + static_cast<char>(v), 10, {19, 24}});
    if (v >= 0x80) {
      std::vector<uint8_t> literal = {'c', 19, 9, 11, static_cast<uint8_t>(v), 24};
      rules.push_back({10, std::string("cc") + static_cast<char>(v), -1, literal, 31, 73});
    }
  }
  return rules;
}

TEST(LanguageTablesTest, GivenRulesOfTheDesignedLanguages) {
  for (const GivenRule& r : given_rules()) {
    const LanguageDescriptor* d = language_builtin_descriptor(r.language);
    ASSERT_NE(d, nullptr) << "language " << r.language;
    std::string where = "language " + std::to_string(r.language) + ", rule " + show_bytes(r.key);
    int value = table_rule_value(*d, r.key.c_str());
    if (r.value >= 0) {
      EXPECT_EQ(value, r.value) << where;
    } else {
      EXPECT_GE(value, r.lowest) << where;
      EXPECT_LE(value, r.highest) << where;
    }
    if (!r.string.empty() && value >= FIRST_STRING_RULE) {
      EXPECT_EQ(table_rule_string(*d, r.key.c_str(), value), r.string) << where;
    }
  }
  // The seven accented cc rules of language 10 take the values 31 to 73
  // apart: one string each.
  std::vector<int> values;
  for (uint8_t v : {0x82, 0x89, 0x8A, 0x8B, 0x8D, 0xA1, 0xC8}) {
    values.push_back(table_rule_value(LANGUAGE_10_DESCRIPTOR, (std::string("cc") + static_cast<char>(v)).c_str()));
  }
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int>{31, 38, 45, 52, 59, 66, 73}));
}

struct GivenCode {
  int16_t language;
  int code;
  uint8_t character;
  uint8_t class_byte;
};

const GivenCode GIVEN_CODES[] = {
    {2, 7, 11, 20}, {2, 37, 0x81, 24}, {2, 38, 0x84, 24}, {2, 39, 0x94, 24}, {2, 40, 0xE1, 20},
    {3, 9, 'a', 24}, {3, 10, 0x83, 24}, {3, 11, 0x84, 24}, {3, 12, 0x85, 24},
    {7, 7, 11, 20},
    {10, 51, 0xC8, 24},
};

bool plain_vowel(uint8_t c) { return std::string("aeiou").find(static_cast<char>(c)) != std::string::npos; }

TEST(LanguageTablesTest, GivenCodesOfTheDesignedLanguages) {
  for (const GivenCode& g : GIVEN_CODES) {
    const LanguageDescriptor* d = language_builtin_descriptor(g.language);
    ASSERT_NE(d, nullptr);
    ASSERT_LT(g.code, d->code_count);
    EXPECT_EQ(d->code_table[2 * g.code], g.character) << "language " << g.language << ", code " << g.code;
    EXPECT_EQ(d->code_table[2 * g.code + 1], g.class_byte) << "language " << g.language << ", code " << g.code;
  }
  EXPECT_EQ(LANGUAGE_10_DESCRIPTOR.code_count, 52) << "(0xC8, 24) is the last code";
  // Language 2: the umlauts and the sharp s come after every plain letter.
  for (int i = 0; i < 37; i++) EXPECT_LT(LANGUAGE_2_DESCRIPTOR.code_table[2 * i], 0x80) << "code " << i;
  // Language 3: each accented letter's codes follow those of its plain letter.
  const LanguageDescriptor& three = LANGUAGE_3_DESCRIPTOR;
  uint8_t last_plain = 0;
  for (int i = three.unknown_code + 1; i < three.code_count; i++) {
    uint8_t c = three.code_table[2 * i];
    if (c >= 'a' && c <= 'z') last_plain = c;
    if (c >= 0x80) {
      EXPECT_EQ(CHAR_BASE[c], last_plain) << "language 3, code " << i;
    }
  }
  // Language 5: the vowels and their accented forms are codes 10 to 22, the
  // consonants follow.
  const LanguageDescriptor& five = LANGUAGE_5_DESCRIPTOR;
  for (int i = 10; i < five.code_count; i++) {
    EXPECT_EQ(plain_vowel(CHAR_BASE[five.code_table[2 * i]]), i <= 22) << "language 5, code " << i;
  }
}

TEST(LanguageTablesTest, GivenKeysOfLanguageTwo) {
  const std::vector<std::string> keys = key_strings(LANGUAGE_2_DESCRIPTOR);
  ASSERT_EQ(keys.size(), 295u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
            (std::vector<std::string>{"", "bcd", "bdc", "bdr", "bff", "bfr"}));
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()), (std::vector<std::string>{"zzt", "zzw", "zzz"}));
}

// ---- Words of each designed language through the built-in selection ------------

struct LanguageWords {
  int16_t language;
  // A word worked out by hand, rule by rule, and its StoredWord.
  std::string word;
  std::vector<uint8_t> stored;
  // More words of the language, which must code without unknown_code.
  std::vector<std::string> more;
};

const LanguageWords LANGUAGE_WORDS[] = {
    // s c h by sch (20 11 11), u, l without a rule, e: class letters "s",
    // bucket 181 (the last key below s is r 0xE1 n).
    {2, "schule", {16, 29, 29, 13, 18, 31, 22, 15},
     {"stra\xE1" "e", "m\x84" "dchen", "gr\x81" "\xE1" "e", "hexe", "zeitung"}},
    // g, a, r, 0x87 by its class rule, o, n; the second pass reads garcon:
    // classes 27 2 6, bucket 53 (key 27242).
    {3, "gar\x87on", {9, 62, 29, 9, 52, 18, 44, 42}, {"fran\x87" "ais", "\x82l\x8Ave", "ceci", "parlent", "doucement"}},
    // ci (18 11), a, o: classes 2, bucket 1 (key 2).
    {5, "ciao", {10, 11, 24, 16, 10, 19}, {"citt\x85", "perch\x82", "gnocchi", "giorno", "luned\x8D"}},
    // h without a rule, a, ll (l 11 9 11), 0x86: no class at all, bucket 0.
    {7, "hall\x86", {11, 11, 18, 10, 23, 5, 38}, {"sm\x94rg\x86s", "k\x84rlek", "caf\x82", "taxi", "sjuksk\x94terska"}},
    // a, cce ('c' 19 9 11 'e' 24), n, t: classes 3 6 4, bucket 73 (key 364).
    {10, "accent", {11, 42, 9, 12, 5, 14, 23, 29},
     {"\x82\x82n", "co\x94peratie", "ci\x8B" "n", "v\xA2\xA2r", "caf\x82"}},
};

TEST(LanguageTablesTest, WordsOfEachDesignedLanguageThroughSelection) {
  for (const LanguageWords& w : LANGUAGE_WORDS) {
    SCOPED_TRACE("language " + std::to_string(w.language));
    test_language_load(0);
    test_language_select(w.language);
    EXPECT_EQ(test_language().record.language, w.language);
    const LanguageDescriptor& d = test_language().descriptor;
    const LanguageDescriptor& built_in = *language_builtin_descriptor(w.language);
    const TableExpectation* e = nullptr;
    for (const LanguageRow& row : language_rows()) {
      if (row.expected.language == w.language) e = &row.expected;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(d.language, w.language);
    EXPECT_EQ(d.key_count, e->key_count);
    EXPECT_EQ(d.code_count, e->code_count);
    EXPECT_EQ(d.lowest_code, e->lowest_code);
    EXPECT_EQ(d.code_radix, e->code_radix);
    EXPECT_EQ(d.unknown_code, e->unknown_code);
    EXPECT_EQ(d.trie_size, e->trie_size);
    EXPECT_EQ(d.bank2_offset, e->bank2_offset);
    EXPECT_EQ(d.code_table, built_in.code_table);
    EXPECT_EQ(d.trie_base, built_in.trie_base);

    uint8_t out[STORED_WORD_MAX + 1];
    ASSERT_NE(encode_word(test_language(), as_bytes(w.word), out), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out, out + std::strlen(reinterpret_cast<char*>(out))), w.stored) << w.word;
    for (const std::string& word : w.more) {
      uint8_t* end = encode_word(test_language(), as_bytes(word), out);
      ASSERT_NE(end, nullptr) << show_bytes(word);
      EXPECT_LT(out[0] - d.lowest_code, (d.key_count + d.code_radix - 1) / d.code_radix) << show_bytes(word);
      EXPECT_LT(out[1] - d.lowest_code, d.code_radix) << show_bytes(word);
      for (uint8_t* c = out + 2; c < end; c++) EXPECT_NE(*c, d.unknown_code) << show_bytes(word);
    }
  }
  test_language_load(0);
}

// ---- The checker against broken tables -------------------------------------------

// A copy of language 1's tables that a test may break.
struct EditableTables {
  std::vector<uint8_t> codes, class_table, base, check, value, strings;
  std::vector<std::string> keys;
  std::vector<const uint8_t*> key_refs;
  LanguageDescriptor d;

  EditableTables() : d(LANGUAGE_1_DESCRIPTOR) {
    const LanguageDescriptor& one = LANGUAGE_1_DESCRIPTOR;
    codes.assign(one.code_table, one.code_table + 2 * one.code_count);
    class_table.assign(one.class_table, one.class_table + 256);
    base.assign(one.trie_base, one.trie_base + one.trie_size);
    check.assign(one.trie_check, one.trie_check + one.trie_size);
    value.assign(one.trie_value, one.trie_value + one.trie_size);
    strings.assign(one.rule_strings, one.rule_strings + 151);
    keys = key_strings(one);
  }

  // The descriptor over the copies, as they are now.
  const LanguageDescriptor& descriptor() {
    key_refs.clear();
    for (const std::string& k : keys) key_refs.push_back(reinterpret_cast<const uint8_t*>(k.c_str()));
    d.key_table = key_refs.data();
    d.key_count = static_cast<int16_t>(keys.size());
    d.code_table = codes.data();
    d.class_table = class_table.data();
    d.trie_base = base.data();
    d.trie_check = check.data();
    d.trie_value = value.data();
    d.rule_strings = strings.data();
    return d;
  }

  int cell(const char* key) { return table_walk(LANGUAGE_1_DESCRIPTOR, key); }
};

TableExpectation language_1_expectation() { return language_rows()[0].expected; }

struct BreakCase {
  const char* name;
  void (*edit)(EditableTables& t, TableExpectation& e);
  const char* expected_problem;  // a part of one of the problems reported
};

const BreakCase BREAK_CASES[] = {
    {"a leading pair changed", [](EditableTables& t, TableExpectation&) { t.codes[2 * 3 + 1] = 12; },
     "code 3 is (6, 12)"},
    {"unknown_code off by one", [](EditableTables& t, TableExpectation& e) { t.d.unknown_code = e.unknown_code = 8; },
     "unknown_code 8 is not the pair (11, 11)"},
    {"a pair twice", [](EditableTables& t, TableExpectation&) { t.codes[2 * 57] = 'y'; t.codes[2 * 57 + 1] = 24; },
     "code 57 repeats the pair (121, 24)"},
    {"a pair a rule emits is missing", [](EditableTables& t, TableExpectation&) { t.codes[2 * 26 + 1] = 12; },
     "(104, 11) can be emitted but has no code"},
    {"a letter pair nothing produces", [](EditableTables& t, TableExpectation&) { t.codes[2 * 57 + 1] = 19; },
     "code 57 (122, 19) is never produced"},
    {"key strings out of order", [](EditableTables& t, TableExpectation&) { std::swap(t.keys[149], t.keys[150]); },
     "key string 150 (7627766) does not follow 7647"},
    {"first key string not empty", [](EditableTables& t, TableExpectation&) { t.keys[0] = "\x12"; },
     "key string 0 is not empty"},
    {"a key byte outside the alphabet", [](EditableTables& t, TableExpectation&) { t.keys[169] += '\x18'; },
     "key string 169 (976248) holds the byte 24"},
    {"a key string too long", [](EditableTables&, TableExpectation& e) { e.max_key_length = 7; },
     "key string 15 (24346624) is longer than 7"},
    {"a rule value changed in the trie", [](EditableTables& t, TableExpectation&) { t.value[t.cell("tion")] = 38; },
     "rule tion has the value 38 in the trie, expected 37"},
    {"a value where no rule ends", [](EditableTables& t, TableExpectation&) { t.value[t.cell("ti")] = 5; },
     "the trie holds ti 5, which is no rule"},
    {"a rule the trie lacks", [](EditableTables&, TableExpectation& e) { e.rules.push_back({"hh", 3}); e.class_rules++; },
     "rule hh is not reached"},
    {"a trie that loops",
     [](EditableTables& t, TableExpectation& e) {
       // A leaf whose base makes it its own child.
       for (const RuleSource& r : e.rules) {
         int leaf = t.cell(r.key);
         uint8_t label = trie_label(static_cast<uint8_t>(r.key[std::strlen(r.key) - 1]));
         if (t.base[leaf] == 0 && leaf > label) {
           t.base[leaf] = static_cast<uint8_t>(leaf - label);
           return;
         }
       }
     },
     "the trie walk does not end"},
    {"the root holds a rule", [](EditableTables& t, TableExpectation&) { t.value[0] = 3; },
     "the root holds the value 3"},
    {"a class string one byte short", [](EditableTables& t, TableExpectation&) {
       t.strings[65] = 0;  // 20 11 24 22 of tion becomes 20 11 24
     }, "class string of tion (20 11 24) has 3 bytes for 4 letters"},
    {"a literal string of odd length", [](EditableTables& t, TableExpectation&) { t.strings[149] = 0; },
     "literal string of x (120 18 11) has an odd length"},
    {"a continuation pair after no letter",
     [](EditableTables& t, TableExpectation&) {
       t.strings[97] = 11;  // 'c' 18 9 20 'e' 24 of cce becomes 'c' 18 9 20 11 20
       t.strings[98] = 20;
     },
     "continuation pair (11, 20) does not follow a letter"},
    {"a string rule inside a string", [](EditableTables&, TableExpectation& e) {
       for (RuleSource& r : e.rules) {
         if (std::strcmp(r.key, "tion") == 0) r.value = 38;
       }
     }, "inside a string"},
    {"a two-byte key in bank 2", [](EditableTables&, TableExpectation& e) {
       for (RuleSource& r : e.rules) {
         if (std::strcmp(r.key, "ll") == 0) r.value = 45;
       }
     }, "of two bytes addresses bank 2"},
    {"a class rule of a bad shape", [](EditableTables&, TableExpectation& e) { e.rules.push_back({"ab", 3}); e.class_rules++; },
     "class rule ab is not a letter"},
    {"a class string for a key ending in END_MARK",
     [](EditableTables&, TableExpectation& e) { e.rules.push_back({"ghZ", 10}); e.string_rules++; },
     "class string of ghZ (11 11 18) belongs to a key ending in END_MARK"},
    {"a count that differs", [](EditableTables&, TableExpectation& e) { e.string_rules = 50; },
     "51 string rules, expected 50"},
    {"a descriptor number that differs", [](EditableTables& t, TableExpectation&) { t.d.code_radix = 45; },
     "code_radix is 45, expected 46"},
    {"a string no rule addresses", [](EditableTables&, TableExpectation& e) {
       std::vector<RuleSource> kept;
       for (const RuleSource& r : e.rules) {
         if (std::strcmp(r.key, "x") != 0) kept.push_back(r);
       }
       e.rules = kept;
       e.string_rules--;
     }, "the rule string at offset 146 is addressed by no rule"},
};

TEST(TableCheckTest, FindsEachKindOfFault) {
  {
    EditableTables t;
    EXPECT_TRUE(check_language_tables(t.descriptor(), language_1_expectation()).empty()) << "the unbroken copy";
  }
  for (const BreakCase& c : BREAK_CASES) {
    EditableTables t;
    TableExpectation e = language_1_expectation();
    c.edit(t, e);
    std::vector<std::string> problems = check_language_tables(t.descriptor(), e);
    bool found = false;
    std::string all;
    for (const std::string& p : problems) {
      found |= p.find(c.expected_problem) != std::string::npos;
      all += "\n  " + p;
    }
    EXPECT_TRUE(found) << c.name << ": expected a problem with \"" << c.expected_problem << "\", got:" << all;
  }
}

TEST(TableCheckTest, ReadsRulesInTheirNotation) {
  std::vector<RuleSource> rules = rules_from_text("Yc 9, ll 40, 0xA4 0xA4 5, 0x81 8, bad");
  ASSERT_EQ(rules.size(), 5u);
  EXPECT_STREQ(rules[0].key, "Yc");
  EXPECT_EQ(rules[0].value, 9);
  EXPECT_STREQ(rules[1].key, "ll");
  EXPECT_EQ(rules[1].value, 40);
  EXPECT_STREQ(rules[2].key, "\xA4\xA4");
  EXPECT_EQ(rules[2].value, 5);
  EXPECT_STREQ(rules[3].key, "\x81");
  EXPECT_STREQ(rules[4].key, "");
}

}  // namespace

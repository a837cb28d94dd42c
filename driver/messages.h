// The lines the tool prints, exactly as a user sees them.
#pragma once

namespace msg {
inline constexpr const char* usage = "usage:  tarnconv tarnfile";
inline constexpr const char* cant_open = "can't open";
inline constexpr const char* not_dictionary = "can't identify the file (not a custom dictionary file)";
inline constexpr const char* was_rev30 = "custom dictionary was revision 3.0";
inline constexpr const char* was_rev31 = "custom dictionary was revision 3.1, 3.2 or 3.3";
inline constexpr const char* was_rev4 = "custom dictionary was revision 4";
inline constexpr const char* is_rev5 = "custom dictionary is revision 5";
inline constexpr const char* in_progress = "conversion to revision 5 custom dictionary in progress ...";
inline constexpr const char* complete = "conversion complete";
inline constexpr const char* no_temporary_name = "can't choose a temporary file name beside the file";
inline constexpr const char* cant_create = "can't create the new dictionary; the file is unchanged";
inline constexpr const char* cant_read = "can't read the whole dictionary; the file is unchanged";
inline constexpr const char* cant_write = "can't write the new dictionary; the file is unchanged";
inline constexpr const char* too_large = "the new dictionary would be too large; the file is unchanged";
inline constexpr const char* read_only = "the file is read-only; the converted dictionary is left as ";  // + the temporary name
inline constexpr const char* cant_replace = "can't replace the file; it is unchanged";
inline constexpr const char* in_use = "the file is in use by another program; it is unchanged";
}  // namespace msg

// Writes `text` and a newline to standard output.
void say(const char* text);

// say() in the shape of a LineVisitor (driver/convert.h), the context unused.
void say_line(void* context, const char* line);

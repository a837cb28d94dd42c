// The commands of tarn, one file each. Every add_* function registers its
// subcommand on `app`; the subcommand's callback leaves its exit status in
// `*status`.
#pragma once

#include <CLI/CLI.hpp>

void add_info_command(CLI::App& app, int* status);
void add_list_command(CLI::App& app, int* status);
void add_export_command(CLI::App& app, int* status);
void add_check_command(CLI::App& app, int* status);
void add_dump_command(CLI::App& app, int* status);
void add_create_command(CLI::App& app, int* status);
void add_add_command(CLI::App& app, int* status);
void add_remove_command(CLI::App& app, int* status);
void add_merge_command(CLI::App& app, int* status);
void add_convert_command(CLI::App& app, int* status);
void add_lookup_command(CLI::App& app, int* status);
void add_suggest_command(CLI::App& app, int* status);

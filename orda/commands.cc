// The commands of the orda tool. A new command is one entry here and its
// handler.
#include "orda/commands.h"

namespace orda_tool {

// The options that belong to no single command. The parser stores them in the Options and the help
// and version marks of the CommandLine, not in the values and flags a handler asks for by name.
// The defaults and ranges quoted in the texts are only words for the reader: the parser holds the
// real ones, so a changed limit has to be changed in both places. For example, the 112 and 1 given
// here are what a plain "dump DB" must yield in rec_len and key_offset.
const std::vector<OptionSpec>& global_options() {
  // Each entry is the name without its dashes, the word that stands for the value in the help, and
  // the help text. A null second field marks a switch: "--lan=1" is refused with "--lan takes no
  // value", whereas "--reclen" at the end of the line is refused for want of one. The list is a
  // local static, built on the first call and kept until the program ends, so the returned
  // reference stays valid.
  static const std::vector<OptionSpec> options = {
      {"reclen", "N", "record length, 1 to 176 (16 with --key-type 1); default 112"},
      {"key-offset", "N", "offset of the key in a record; default 1"},
      {"key-type", "0|1", "0 text key (default), 1 number key"},
      {"lan", nullptr, "take the store's region locks, for stores shared with running programs"},
      {"lock-wait", "SECONDS", "with --lan: give up on a lock another program holds after SECONDS (1 to 3600; default 20)"},
      {"primes", "P1,...,P7", "the seven ascending index sizes the store grows through"},
      {"help", nullptr, "show this text (with a command: that command's) and exit"},
      {"version", nullptr, "show the version and exit"},
  };
  return options;
}

// The one list of commands, from which a command's name, operands, options, help and handler are
// all taken. The two numbers after the operand kind are the fewest and most arguments, with the
// store or directory counted: dump has 1 and 1, so "dump S T" is refused before cmd_dump runs. The
// exit-code text is only shown to the user; the handler has to return codes that agree with it.
const std::vector<Command>& command_table() {
  // get allows 1 or 2 arguments because reading by CRC takes no key; cmd_get itself checks which
  // count suits the options given. catalog has the largest size_t as its maximum, so its list of
  // names has no practical limit. Handlers look options up by the names written here, as
  // cmd_create does with "slots", so renaming an option means changing its handler too. An option
  // may also have a one-letter form, as output has 'o', and a last field of true lets it be
  // repeated, as link needs; "--id" given twice is an error.
  static const std::vector<Command> table = {
      {"create", "STORE [--slots P]", "create an empty store with P index slots (default 503)", "0 created; 3 failure",
       Operand::kStore, 1, 1,
       {{"slots", "P", "index slots, a prime from 2 to 65535; default 503"}}, cmd_create},
      {"add", "STORE KEY [--id N] [--scan]", "add the record read as hex from standard input under KEY",
       "0 added; 2 refused, a live record has the key; 3 failure (disk full, table full, I/O, lock, a record\n"
       "that does not carry KEY)",
       Operand::kStore, 2, 2,
       {{"id", "N", "KEY_ID: the record id, or a number-key record's key"},
        {"scan", nullptr, "may reuse any deleted record, not only one on the key's path"}},
       cmd_add},
      {"get", "STORE KEY [--id N] [--decode] | STORE --crc HEX --id N",
       "print the record with KEY (or with CRC and id) as hex, or decoded",
       "0 live; 1 deleted; 2 not found; 3 failure", Operand::kStore, 1, 2,
       {{"id", "N", "the record id (with --crc), or the number key of a number-key store"},
        {"crc", "HEX", "read by id: the key's CRC, one to four hex digits"},
        {"decode", nullptr, "show a TALLYDEX catalogue record as its fields, one a line"}},
       cmd_get},
      {"delete", "STORE KEY", "mark the record with KEY deleted",
       "0 deleted; 1 protected; 2 not found; 3 failure", Operand::kStore, 2, 2, {}, cmd_delete},
      {"undelete", "STORE KEY", "take the deleted mark off the record with KEY", "0 done; 2 not found; 3 failure",
       Operand::kStore, 2, 2, {}, cmd_undelete},
      {"reorg", "STORE", "rebuild the index without its reclaimed entries", "0 done; 3 failure", Operand::kStore, 1, 1,
       {}, cmd_reorg},
      {"recover", "STORE", "repair a store left by an interrupted operation; print each change",
       "0 sound afterwards; 3 could not be repaired", Operand::kStore, 1, 1, {}, cmd_recover},
      {"dump", "STORE", "show the header, every record and every index slot", "0 shown; 3 failure", Operand::kStore, 1,
       1, {}, cmd_dump},
      {"check", "STORE", "verify the store's files against each other", "0 clean; 1 problems listed; 3 failure",
       Operand::kStore, 1, 1, {}, cmd_check},
      {"batch", "STORE", "run the commands on standard input on one open store, a status line each",
       "0 every line run; 3 failure, a refusal with a reason word, or a line that is not a command",
       Operand::kStore, 1, 1, {}, cmd_batch,
       "Commands: add KEY HEX, add3 KEY HEX, get KEY, delete KEY, undelete KEY, reorg. Each line's\n"
       "status: the store's code (0, -1, 1, ...), then for a get that found the record a blank and\n"
       "its hex; a refusal for a reason other than a missing or duplicate key adds a blank and one\n"
       "of full, disk-full, locked, denied, io, key-mismatch (\"-1 disk-full\"), explained once per word on\n"
       "standard error."},
      {"catalog",
       "DIR [NAME|PATTERN...] [--dir PATH] [--level N] [--cd] [--missing] [--format F] [--raw] [--old]\n"
       "                    [-o FILE | --split OUTDIR] [--kvdir FILE] [--hide-paths] [--title TEXT]\n"
       "                    [--new DAYS] [--link DOSDIR=URL]...",
       "list, search or export TALLYDEX's catalogue (FILES_0..FILES_4) in DIR",
       "0 listed; 2 nothing found (a name, a pattern, the filters, or --old's older catalogue); 3 failure; 4 the last run did not finish",
       Operand::kDirectory, 1, static_cast<size_t>(-1),
       {{"dir", "PATH", "only records of this directory (one area), e.g. D:\\FILES\\UTIL"},
        {"level", "N", "only records a caller at access level N may see (its bit set)"},
        {"cd", nullptr, "only records marked as on CD-ROM"},
        {"missing", nullptr, "only records taken from a listing whose file is not on disk"},
        {"format", "F", "text (default; columns fit the longest value), tsv, csv, json, html or list"},
        {"old", nullptr, "the previous run's catalogue (OFILES_0..OFILES_4) instead"},
        {"raw", nullptr, "tsv, csv, json: bytes outside printable ASCII as \\xHH, as in text, not as CP437 characters"},
        {"output", "FILE", "html, list: write FILE (replaced whole) instead of standard output", 'o'},
        {"split", "OUTDIR", "html: OUTDIR/index.html, searching every area, and a page per area", 0},
        {"kvdir", "FILE",
         "areas in the order of this KVDIR.BBS, titled by its descriptions; the files' descriptions from "
         "the areas' listings (html, list, and a description field in tsv, csv, json)", 0},
        {"hide-paths", nullptr, "html, list: show area titles, never host directories", 0},
        {"title", "TEXT", "html, list: the catalogue's heading and window title (default \"File catalogue\")", 0},
        {"new", "DAYS", "html: mark files dated within DAYS of the catalogue and offer a view of them, newest "
         "first; list: only those files", 0},
        {"link", "DOSDIR=URL", "html: names of files under DOSDIR link to URL and the rest of their path "
         "(repeatable)", 0, true}},
       cmd_catalog,
       "Plain names are looked up through the index. DOS wildcards (PK*.ZIP, *.ARJ, ????.TXT;\n"
       "a pattern without a dot matches names without an extension) and the filters scan the\n"
       "live records. Fields of tsv, csv and json: database, name, directory, size, year,\n"
       "month, day (as stored), date (YYYY-MM-DD where the record holds a full year from 1980),\n"
       "levels, origin (disk or listing), cdrom, dc4, deleted, and with --kvdir description. Names\n"
       "and directories are CP437\n"
       "bytes: tsv, csv and json show each byte as its CP437 character in UTF-8 (0x01..0x1F and\n"
       "0x7F as the PC's glyphs), text and --raw as \\xHH where it is not printable ASCII. Names,\n"
       "patterns and --dir match the stored bytes, a byte given as itself, as its CP437\n"
       "character in UTF-8, or as \\xHH.\n"
       "html is one self-contained web page with a search box (patterns as DOS DIR reads them:\n"
       "without a dot, any extension; other text finds names, or descriptions, that contain it)\n"
       "and sortable columns; list is the plain-text list of all\n"
       "files for DOS terminals (CP437 bytes, CR LF). Both show one section per area, its\n"
       "files by name, and publish what the patterns and filters select (all live records\n"
       "when none is given); --level 0 publishes what a new caller may see."},
      {"locktest", "DIR [--hold SECONDS | --probe]",
       "check that region locks on DIR work: on this machine, or between two (--hold on one, --probe on another)",
       "0 the locks work as the command claims; 3 they do not (the reason on standard error), or a failure",
       Operand::kDirectory, 1, 1,
       {{"hold", "SECONDS", "hold a lock on DIR/LOCKTEST.TMP for SECONDS, for probes from other machines"},
        {"probe", nullptr, "try the lock a holder on another machine holds: 0 when refused, 3 when granted"}},
       cmd_locktest,
       "Alone, it proves only that locks on this machine exclude each other. Whether a share\n"
       "passes locks between machines takes two: `--hold 30` on one machine, then `--probe` on\n"
       "another, which must be refused while the holder runs and granted once it has ended.\n"
       "The lock lies on byte 0 of LOCKTEST.TMP in DIR, which --hold makes and leaves there."},
      {"help", "[COMMAND]", "show the usage of orda or of one command", "0", Operand::kNone, 0, 1, {}, cmd_help},
  };
  // Being a local static, the table is complete before its first reader sees it, whatever order
  // the program's files are initialised in. Pointers to its entries, such as the one cmd_help gets
  // from find_command, can be kept because the table is const and is not destroyed until the
  // program exits.
  return table;
}

// Serves "orda help" and "orda help COMMAND". The table gives it no store or directory operand and
// at most one argument, so args[0] is the command asked about, not a store, and anything after it
// has been refused by the parser.
int cmd_help(Invocation& call) {
  if (call.args.empty()) {
    print_usage(call.out);
    return kExitOk;
  }
  // The lookup may find nothing, since the parser has checked only the word help and not the name
  // that follows it. "help frob" therefore ends as a usage error with the text "unknown command
  // frob".
  const Command* c = find_command(call.args[0]);
  if (c == nullptr) return call.usage_error("unknown command " + call.args[0]);
  print_command_usage(*c, call.out);
  return kExitOk;
}

}  // namespace orda_tool

// The handlers of the orda tool's commands (the table in commands.cc names
// them). Each returns the process's exit code; output goes to call.out,
// messages to call.err.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "storecheck/store_image.h"
#include "orda/command.h"

namespace orda_tool {

int cmd_create(Invocation& call);
int cmd_add(Invocation& call);
int cmd_get(Invocation& call);
int cmd_delete(Invocation& call);
int cmd_undelete(Invocation& call);
int cmd_reorg(Invocation& call);
int cmd_recover(Invocation& call);
int cmd_dump(Invocation& call);
int cmd_check(Invocation& call);
int cmd_batch(Invocation& call);
int cmd_catalog(Invocation& call);
int cmd_locktest(Invocation& call);
int cmd_help(Invocation& call);

class Session;
// Puts the key and the record (hex) into the control block for an add;
// id, when given, becomes KEY_ID (a number-key record's own key otherwise).
// False, with a message, when the input does not fit.
bool prepare_add(Session& s, const std::string& key, const std::string& hex, const uint32_t* id,
                 std::string* error);
// After prepare_add: why the record cannot be stored under KEY (its own key
// field, upper-cased, is another text; on a number-key store its id field
// is not the id given), naming both; "" when it can. A record stored so
// would be found by neither key.
std::string key_mismatch(Session& s, const std::string& key, const uint32_t* id);
// A key as messages show it: bytes outside printable ASCII and the
// backslash as \xHH, the way a key may be typed.
std::string shown_key(const std::string& key);

// Runs use() on the store's files, byte for byte (mapped, not copied;
// with --lan under the data lock, so that no other program changes them
// meanwhile); false after a message naming the file and the reason.
bool with_store_files(Invocation& call, const std::function<void(const storecheck::StoreView&)>& use);
// Why check and recover refuse a store that the options' layout does not
// read (`why`, as the checker says it), with the options that read it when
// one of the usual layouts does.
std::string layout_refusal(const Options& options, const storecheck::StoreView& image, const std::string& why);

}  // namespace orda_tool

// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The operator's messages: the file read once at start-up, each message's
// fields filled when its key is pressed, and the pieces sent in order.
#include "logbook/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "contact/qso_record.h"
#include "dos/files.h"
#include "logbook/log.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "pk232/switching.h"
#include "screen/help.h"
#include "screen/main_screen.h"
#include "screen/notices.h"
#include "station/station_data.h"
#include "ts440/rig.h"

namespace {

// Turns the text of a message file into a table of ten keyed messages and sends one of them
// through the PK-232 when its key is pressed. load_messages reads the file and has parse_messages
// fill messages_state, which send_message later indexes by key number, so until a load succeeds
// each key counts as empty. Sending takes a snapshot of the field values, has fill_message cut the
// text into pieces, and plays those pieces in order through the mode and send calls.
// parse_messages and fill_message touch no shared state: problems and unknown names come back to
// the caller, who does the telling.
constexpr char kDefaultFile[] = "VESKA.MAC";

// The operator's messages as read, and the fields already told to be
// unknown: each is told once in a run.
struct MessagesState {
  MessageFile file;
  std::vector<std::string> told_unknown;
};
MessagesState messages_state;

// The result is a view into the caller's buffer, so it lives no longer than that text. Only blanks
// and tabs go; a carriage return stays.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Folds ASCII letters alone, whatever the locale, so keys and field names match in any case.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The key a line names, "CTRL-F1" to "CTRL-F10" in any case: its number,
// or 0.
int key_number(std::string_view word) {
  const std::string key = upper(word);
  // Six characters of prefix and one or two digits make 7 or 8 in all. "CTRL-F10" gives 10, while
  // "CTRL-F" and "CTRL-F100" are refused before a digit is read.
  if (key.rfind("CTRL-F", 0) != 0 || key.size() < 7 || key.size() > 8) return 0;
  int n = 0;
  for (size_t i = 6; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    n = n * 10 + (key[i] - '0');
  }
  // The range test turns "CTRL-F0" and "CTRL-F11" into 0, so a nonzero result minus one is a valid
  // index into the keys.
  return n >= 1 && n <= kMessageKeys ? n : 0;
}

// Why the line is no message, or "" with `n` and `message` filled.
std::string parse_line(std::string_view line, int& n, Message& message) {
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a control character";
    else if (static_cast<unsigned char>(c) > 0x7E) return "a character that is not ASCII";
  const size_t space = line.find_first_of(" \t");
  // With no blank in the line `space` is npos, and substr then takes the whole line as the key.
  n = key_number(line.substr(0, space));
  if (n == 0) return "no key: a message line starts with CTRL-F1 or CTRL-F3 to CTRL-F10";
  if (n == 2) return "CTRL-F2 clears XOFF; it takes no message";
  // The npos test must come first: substr from npos would throw. A key standing alone gives an
  // empty rest and is refused for its missing label.
  std::string_view rest = space == std::string_view::npos ? std::string_view{} : trimmed(line.substr(space));
  if (rest.empty() || rest.front() != '[') return "no label: the key is followed by [LABEL]";
  const size_t close = rest.find(']');
  if (close == std::string_view::npos) return "the label has no closing ]";
  // For "[EXCH] UR" the bracket closes at 5, so 4 characters from position 1 are the label. The
  // first ] ends it; later ones belong to the text.
  message.label = std::string(trimmed(rest.substr(1, close - 1)));
  rest = trimmed(rest.substr(close + 1));
  if (rest.size() > kMessageTextMax) return "longer than " + std::to_string(kMessageTextMax) + " characters";
  message.text = std::string(rest);
  return message.text.empty() ? "no text after the label" : "";
}

// `size` bounds the scan, so an array filled to its last byte without a terminator is not read
// past its end.
std::string field_text(const char* text, size_t size) {
  return std::string(trimmed(std::string_view(text, strnlen(text, size))));
}

// The clock is updated before the time and date texts are copied. `serial` stays empty here,
// because taking one marks the contact; send_message fills it when needed.
MessageFields fields_now() {
  update_clock(0);
  MessageFields f;
  f.call = field_text(qso_rec.call, sizeof qso_rec.call);
  // Without a contact in progress <CALL> fills with nothing, even if the record still holds a
  // call.
  if (!qso_in_progress()) f.call.clear();
  f.mycall = field_text(my_call, sizeof my_call);
  f.name = field_text(my_name, sizeof my_name);
  f.qth = field_text(my_qth, sizeof my_qth);
  f.hisname = contact_name();
  f.rst = report_to_send();
  f.utc = time_text;
  f.date = field_text(date_text, sizeof date_text);
  f.freq = field_text(rig_freq, sizeof rig_freq);
  f.mode = field_text(current_mode_name(), 8);
  return f;
}

// At most `limit` bytes of the file at `path`; false with the reason when
// it cannot be opened or read (`missing` when it is not there).
bool read_small_file(const char* path, size_t limit, std::string& text, bool& missing, std::string& why) {
  FILE* file = open_regular_file(path, "rb", why);
  // errno is read straight after the open, before another call can change it.
  missing = file == nullptr && errno == ENOENT;
  if (file == nullptr) return false;
  text.resize(limit);
  text.resize(std::fread(text.data(), 1, limit, file));
  const bool read = std::ferror(file) == 0;
  // The reason is taken before fclose, which may set errno itself.
  if (!read) why = std::strerror(errno);
  std::fclose(file);
  return read;
}

void tell_unknown(const std::vector<std::string>& unknown) {
  for (const std::string& name : unknown) {
    std::vector<std::string>& told = messages_state.told_unknown;
    if (std::find(told.begin(), told.end(), name) != told.end()) continue;
    told.push_back(name);
    flash_notice(("MESSAGE FIELD <" + name + "> UNKNOWN: SENT AS WRITTEN").c_str());
  }
}

}  // namespace

MessageFile parse_messages(std::string_view text) {
  MessageFile file;
  if (text.size() > kMessageFileMax) {
    file.problems.push_back("longer than " + std::to_string(kMessageFileMax) + " bytes: the rest is not read");
    text = text.substr(0, kMessageFileMax);
  }
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    // Lines ending in CR LF lose the CR here; left in, it would make parse_line refuse the line as
    // holding a control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    int n = 0;
    Message message;
    std::string why = parse_line(line, n, message);
    // A nonempty text marks a key as taken. A refused line stores nothing, so a later good line
    // for the same key is still accepted.
    if (why.empty() && !file.keys[n - 1].text.empty()) why = "CTRL-F" + std::to_string(n) + " again; the first kept";
    if (!why.empty()) {
      file.problems.push_back("LINE " + std::to_string(line_number) + ": " + why);
      continue;
    }
    file.keys[n - 1] = std::move(message);
  }
  return file;
}

std::vector<MessagePiece> fill_message(std::string_view text, const MessageFields& fields,
                                       std::vector<std::string>& unknown) {
  struct Field {
    const char* name;
    const std::string MessageFields::*value;
  };
  static constexpr Field kFields[] = {
      {"CALL", &MessageFields::call},     {"MYCALL", &MessageFields::mycall},   {"NAME", &MessageFields::name},
      {"QTH", &MessageFields::qth},       {"HISNAME", &MessageFields::hisname}, {"RST", &MessageFields::rst},
      {"SERIAL", &MessageFields::serial}, {"UTC", &MessageFields::utc},         {"DATE", &MessageFields::date},
      {"FREQ", &MessageFields::freq},     {"MODE", &MessageFields::mode},
  };
  std::vector<MessagePiece> pieces;
  // Joins neighbouring text: "UR <RST> K" with 599 becomes the single piece "UR 599 K". An empty
  // value adds no piece, so a message of <CALL> alone may yield none at all.
  auto add_text = [&pieces](std::string_view part) {
    if (part.empty()) return;
    if (pieces.empty() || pieces.back().kind != MessagePiece::kText) pieces.push_back({MessagePiece::kText, ""});
    pieces.back().text += part;
  };
  while (!text.empty()) {
    const size_t open = text.find('<');
    const size_t close = open == std::string_view::npos ? open : text.find('>', open);
    // A < with no > after it is ordinary text, and the remainder goes out as written.
    if (close == std::string_view::npos) {
      add_text(text);
      break;
    }
    add_text(text.substr(0, open));
    const std::string name = upper(text.substr(open + 1, close - open - 1));
    const std::string_view written = text.substr(open, close - open + 1);
    // Moving past the field before its value is added means values are never scanned again: a <
    // inside a name is sent literally. `written` still views the original buffer.
    text.remove_prefix(close + 1);
    if (name == "TX" || name == "RX" || name == "CR") {
      pieces.push_back({name == "TX"   ? MessagePiece::kTransmit
                        : name == "RX" ? MessagePiece::kReceive
                                       : MessagePiece::kLineEnd,
                        ""});
      continue;
    }
    const Field* field =
        std::find_if(std::begin(kFields), std::end(kFields), [&name](const Field& f) { return name == f.name; });
    if (field != std::end(kFields)) {
      add_text(fields.*(field->value));
      continue;
    }
    add_text(written);
    if (std::find(unknown.begin(), unknown.end(), name) == unknown.end()) unknown.push_back(name);
  }
  return pieces;
}

bool load_messages(const char* path, std::string& problem) {
  const bool named = path != nullptr;
  std::string text;
  bool missing = false;
  std::string why;
  // One byte over the limit is asked for, so that parse_messages can tell a file that is too long
  // from one that just fits.
  if (!read_small_file(named ? path : kDefaultFile, kMessageFileMax + 1, text, missing, why)) {
    // No file of messages is no fault; one that is there but unreadable is.
    if (!named && missing) return true;
    const std::string file = named ? std::string("VESKA_MACROS: ") + path : std::string(kDefaultFile);
    // The comma operator sets `problem` and then returns false.
    return problem = file + " cannot be read: " + why, false;
  }
  messages_state.file = parse_messages(text);
  for (int n = 1; n <= kMessageKeys; ++n) set_ctrl_help_label(n, messages_state.file.keys[n - 1].label.c_str());
  const std::vector<std::string>& problems = messages_state.file.problems;
  // False does not mean nothing was loaded: the good lines are already in place and their keys
  // work. Three problems read as the first one followed by "(and 2 more)".
  if (problems.empty()) return true;
  problem = std::string(named ? path : kDefaultFile) + " " + problems.front();
  if (problems.size() > 1) problem += " (and " + std::to_string(problems.size() - 1) + " more)";
  return false;
}

// `n` must be 1 to 10, as it is not checked here. Returns 0 when the key has no message, else 1.
int send_message(int n) {
  const Message& message = messages_state.file.keys[n - 1];
  if (message.text.empty()) {
    flash_notice(("CTRL-F" + std::to_string(n) + " HAS NO MESSAGE; VESKA.MAC GIVES IT ONE").c_str());
    return 0;
  }
  MessageFields fields = fields_now();
  // The serial is taken only where the message sends it: the contact is
  // then a contest contact and its record keeps the number.
  if (upper(message.text).find("<SERIAL>") != std::string::npos) fields.serial = contest_serial();
  std::vector<std::string> unknown;
  const std::vector<MessagePiece> pieces = fill_message(message.text, fields, unknown);
  for (const MessagePiece& piece : pieces) {
    switch (piece.kind) {
      case MessagePiece::kTransmit: do_xmit(); break;
      case MessagePiece::kReceive: do_rcve(); break;
      case MessagePiece::kLineEnd:
        // The mode is tested at each piece, so text or a new line after <RX> switches back to
        // transmit.
        if (!xmit_mode) do_xmit();
        pk232_line_end();
        break;
      case MessagePiece::kText:
        // Text goes out in transmit mode only, as F3's does.
        if (!xmit_mode) do_xmit();
        pk232_send(piece.text.c_str());
        break;
    }
  }
  tell_unknown(unknown);
  return 1;
}

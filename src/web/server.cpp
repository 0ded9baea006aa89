// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/server.h"

#include <libwebsockets.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "web/log.h"
#include "web/screen_copy.h"
#include "web/wire_guard.h"
#include "web/wire_tap.h"

namespace web {
namespace {

constexpr size_t kKeyMessageMax = 4096;  // a paste bigger than this is not a key
constexpr size_t kKeysQueuedMax = 65536;  // keys veska has not read yet
constexpr lws_usec_t kEndGrace = 3 * LWS_USEC_PER_SEC;  // to tell the browsers veska ended
constexpr lws_usec_t kResumeCheck = 50 * LWS_US_PER_MS;  // how often a paused browser is looked at again
constexpr double kMessageBurst = kMessagesPerSecond;  // messages a browser may send at once
// Descriptors kept free of connections: the page's files being sent, the
// pseudo-terminal, veska-web's own.
constexpr rlim_t kSpareDescriptorsMin = 32;

struct PageFile {
  const char* url;
  const char* file;
  const char* mime;
};
// A request's URL is only compared with these entries and never becomes part of a path, so a new
// page file needs an entry here to be served.
constexpr PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"}, {"/veska.js", "veska.js", "text/javascript"},
    {"/veska.css", "veska.css", "text/css"},         {"/xterm.js", "xterm.js", "text/javascript"},
    {"/xterm.css", "xterm.css", "text/css"},
};

// A browser on /ws.
struct Browser {
  lws* wsi = nullptr;
  std::string name;
  std::string pending;  // veska's bytes not yet sent
  // The latest state not yet sent, each replacing the one before it.
  std::string role_note;  // "role ..." or "taken ..."
  std::string run_note;  // "running", "stopped ..." or "ended ..."
  std::string labels_note;  // "ctrl ..."
  std::string message;  // a message arriving in fragments
  bool repaint = true;  // owes the screen whole
  bool message_too_long = false;
  // What it may still send: kMessagesPerSecond refilled, kMessageBurst at most.
  double budget = kMessageBurst;
  lws_usec_t budget_at = 0;
  lws_usec_t last_take_over = 0;
  bool paused = false;  // its reads stopped
  // Owes a ping: a paused browser that hangs up is known to have gone only
  // once something is written to it (its end waits behind what it sent).
  bool probe = false;
  bool refused = false;  // sent an unmasked frame: owed a close frame, then hung up on
  struct ResumeTimer {
    lws_sorted_usec_list_t sul;  // first: the entry lws hands back leads here
    Browser* self;
  } resume{{}, this};

  bool owes_answer() const { return !role_note.empty() || !run_note.empty() || !labels_note.empty(); }
  ~Browser() {
    if (paused) lws_sul_cancel(&resume.sul);  // only a paused browser's timer is scheduled
  }
};

std::string header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  if (length <= 0 || static_cast<size_t>(length) > kHeadLimit) return "";
  std::string value(static_cast<size_t>(length) + 1, '\0');
  const int n = lws_hdr_copy(wsi, value.data(), length + 1, token);
  value.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return value;
}

std::string peer(lws* wsi) {
  char address[128] = "";
  lws_get_peer_simple(wsi, address, sizeof address);
  const std::string_view mapped = "::ffff:";  // an IPv4 peer of an IPv6 socket
  std::string_view a(address);
  // Turns ::ffff:a.b.c.d into a.b.c.d. The dot is required so that only the dotted form is
  // shortened.
  if (a.substr(0, mapped.size()) == mapped && a.find('.') != std::string_view::npos) a.remove_prefix(mapped.size());
  return std::string(a);
}

// What a page may show of a name from the network: printable ASCII, short.
std::string printable(std::string_view s) {
  std::string out;
  // Other bytes are dropped, not replaced, so a name wholly outside ASCII comes out empty.
  for (char c : s)
    if (c >= 0x20 && c < 0x7F && out.size() < 32) out += c;
  return out;
}

bool same_secret(std::string_view a, std::string_view b) {
  // Every byte compared, whatever the first difference.
  size_t diff = a.size() ^ b.size();
  // The loop runs over a, the text the client sent, so its length does not depend on the secret's.
  // Missing bytes of b count as 0, and the sizes mixed in above tell "abc" plus a NUL from "abc":
  // 4 ^ 3 is 7.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

// "host:port" of a Host header or of an Origin without its scheme; the host
// of either without the port.
std::string host_of(const std::string& authority) {
  // "[::1]:8440" gives "::1" and "localhost:8440" gives "localhost". Without a colon, find returns
  // npos and the whole text is the host.
  if (!authority.empty() && authority.front() == '[') return authority.substr(1, authority.find(']') - 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

struct Server::Impl {
  Impl(const Options& o, std::string pw, std::string dir, VeskaChild& v)
      : options(o), password(std::move(pw)), page_dir(std::move(dir)), veska(v) {}

  Options options;
  std::string password;
  std::string page_dir;
  VeskaChild& veska;
  std::unique_ptr<ScreenCopy> screen = std::make_unique<ScreenCopy>();
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  lws* pty = nullptr;
  lws* signals = nullptr;
  std::map<lws*, std::unique_ptr<Browser>> browsers;
  Browser* operating = nullptr;
  std::string keys_out;
  bool ended = false;  // veska has ended
  bool ending = false;  // veska-web ends once veska has (--once, or a signal)
  bool done = false;
  int status = 0;
  unsigned descriptor_limit = 0;  // connections lws may hold
  bool said_full = false;
  // The timer that ends the wait for the browsers; its list entry first,
  // so that the entry lws hands back leads to it.
  struct EndTimer {
    lws_sorted_usec_list_t sul;
    Impl* self;
  } end_timer{{}, this};
  std::vector<unsigned char> frame;

  // listen() stores the Impl as the context's user pointer, which makes it reachable from any
  // connection.
  static Impl& of(lws* wsi) { return *static_cast<Impl*>(lws_context_user(lws_get_context(wsi))); }

  // --- HTTP: the page, and the checks every request passes -------------

  // The user name of a request with the password ("" for any without one),
  // or nullopt.
  std::optional<std::string> authorised(lws* wsi) {
    if (password.empty()) return std::string();
    const std::string value = header(wsi, WSI_TOKEN_HTTP_AUTHORIZATION);
    if (value.size() <= 6 || strncasecmp(value.c_str(), "Basic ", 6) != 0) return std::nullopt;
    std::string decoded(value.size(), '\0');
    const int n = lws_b64_decode_string(value.c_str() + 6, decoded.data(), static_cast<int>(decoded.size()));
    if (n <= 0) return std::nullopt;
    const std::string_view credentials(decoded.data(), static_cast<size_t>(n));
    const size_t colon = credentials.find(':');
    if (colon == std::string_view::npos || !same_secret(credentials.substr(colon + 1), password)) {
      say("%s: wrong password", peer(wsi).c_str());
      return std::nullopt;
    }
    return std::string(credentials.substr(0, colon));
  }

  // Without a password only a browser on this machine may reach us, and it
  // names us by a loopback address: another name is a page elsewhere that
  // rebound its own name to ours.
  bool host_allowed(lws* wsi) {
    if (!password.empty()) return true;
    const std::string host = host_of(header(wsi, WSI_TOKEN_HOST));
    // is_loopback() takes numeric addresses only, hence the separate test for the name. A missing
    // Host gives "", which fails both.
    return host == "localhost" || is_loopback(host);
  }

  // A WebSocket upgrade must come from our own page: its Origin names the
  // host and port the browser asked for.
  bool origin_allowed(lws* wsi) {
    const std::string origin = header(wsi, WSI_TOKEN_ORIGIN);
    const std::string host = header(wsi, WSI_TOKEN_HOST);
    const bool tls = !options.cert.empty();
    for (const char* scheme : {"https://", "http://"}) {
      // With a certificate of our own only https matches. Without one both schemes do, which also
      // admits a page that a TLS proxy serves under the same Host.
      if (tls && std::string_view(scheme) == "http://") continue;
      if (!host.empty() && origin == scheme + host) return true;
    }
    return false;
  }

  // Sends a complete response in one write and returns 1, or -1 when the connection must be
  // closed. Callers add the step that suits their stage of the request.
  int refuse(lws* wsi, unsigned status_code, const char* body) {
    // lws_write may use the LWS_PRE bytes before the data. The headers and body share the
    // remaining 512 bytes and the body's length is not checked against them, so body must be
    // short.
    unsigned char buffer[LWS_PRE + 512];
    unsigned char* start = buffer + LWS_PRE;
    unsigned char* p = start;
    unsigned char* end = buffer + sizeof buffer - 1;
    const size_t length = std::strlen(body);
    if (lws_add_http_header_status(wsi, status_code, &p, end)) return -1;
    // The challenge is what makes a browser ask its user for the password.
    if (status_code == HTTP_STATUS_UNAUTHORIZED) {
      static const char challenge[] = "Basic realm=\"VESKA\", charset=\"UTF-8\"";
      if (lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_WWW_AUTHENTICATE,
                                       reinterpret_cast<const unsigned char*>(challenge), sizeof challenge - 1, &p,
                                       end))
        return -1;
    }
    static const char type[] = "text/plain; charset=utf-8";
    if (lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_CONTENT_TYPE, reinterpret_cast<const unsigned char*>(type),
                                     sizeof type - 1, &p, end) ||
        lws_add_http_header_content_length(wsi, length, &p, end) || lws_finalize_http_header(wsi, &p, end))
      return -1;
    std::memcpy(p, body, length);
    p += length;
    if (lws_write(wsi, start, static_cast<size_t>(p - start), LWS_WRITE_HTTP_FINAL) < 0) return -1;
    return 1;
  }

  // The refusal of a request that fails a check, 0 when it passes.
  int check(lws* wsi) {
    if (!host_allowed(wsi)) {
      say("%s: refused, Host %s is not this machine's", peer(wsi).c_str(),
          printable(header(wsi, WSI_TOKEN_HOST)).c_str());
      return refuse(wsi, HTTP_STATUS_FORBIDDEN, "Forbidden\n");
    }
    if (!authorised(wsi)) return refuse(wsi, HTTP_STATUS_UNAUTHORIZED, "The station wants its password.\n");
    return 0;
  }

  int serve_page(lws* wsi, const char* url) {
    // After a refusal the connection may serve another request. lws_http_transaction_completed
    // returns nonzero when it must close instead.
    if (int refused = check(wsi); refused != 0) return refused < 0 || lws_http_transaction_completed(wsi) ? -1 : 0;
    const PageFile* file = nullptr;
    for (const PageFile& f : kPageFiles)
      if (std::strcmp(f.url, url) == 0) file = &f;
    if (file == nullptr) {
      const int n = refuse(wsi, HTTP_STATUS_NOT_FOUND, "Not found\n");
      return n < 0 || lws_http_transaction_completed(wsi) ? -1 : 0;
    }
    unsigned char headers[1024];
    unsigned char* p = headers;
    unsigned char* end = headers + sizeof headers;
    // xterm.js draws with style elements of its own, hence the inline styles.
    const std::pair<const char*, const char*> extra[] = {
        {"content-security-policy:",
         "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; frame-ancestors 'none'"},
        {"x-content-type-options:", "nosniff"},
        {"referrer-policy:", "no-referrer"},
        {"cache-control:", "no-store"},
    };
    for (const auto& [name, value] : extra)
      if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                      reinterpret_cast<const unsigned char*>(value),
                                      static_cast<int>(std::strlen(value)), &p, end))
        return -1;
    const std::string path = page_dir + "/" + file->file;
    const int n = lws_serve_http_file(wsi, path.c_str(), file->mime, reinterpret_cast<const char*>(headers),
                                      static_cast<int>(p - headers));
    // Zero means the file is still being sent, and LWS_CALLBACK_HTTP_FILE_COMPLETION completes the
    // transaction later. A positive result means it is already finished.
    if (n < 0 || (n > 0 && lws_http_transaction_completed(wsi))) return -1;
    return 0;
  }

  int confirm_upgrade(lws* wsi) {
    if (header(wsi, WSI_TOKEN_GET_URI) != "/ws") return refuse(wsi, HTTP_STATUS_NOT_FOUND, "Not found\n");
    if (int refused = check(wsi); refused != 0) return refused;
    if (!origin_allowed(wsi)) {
      say("%s: WebSocket refused, Origin %s is not this page's", peer(wsi).c_str(),
          printable(header(wsi, WSI_TOKEN_ORIGIN)).c_str());
      return refuse(wsi, HTTP_STATUS_FORBIDDEN, "Forbidden: not this page's origin\n");
    }
    return 0;
  }

  // --- Browsers ---------------------------------------------------------

  void tell_role(Browser& b, std::string text) {
    b.role_note = std::move(text);
    lws_callback_on_writable(b.wsi);
  }

  void tell_run(Browser& b, std::string text) {
    b.run_note = std::move(text);
    lws_callback_on_writable(b.wsi);
  }

  // The Ctrl keys' labels of the veska started last, owed to `b`.
  void tell_labels(Browser& b) {
    std::string note = "ctrl";
    for (const std::string& label : veska.labels()) note += (note.size() == 4 ? " " : "\t") + label;
    b.labels_note = std::move(note);
    lws_callback_on_writable(b.wsi);
  }

  void say_labels_problem() const {
    if (!veska.labels_problem().empty())
      say("the key bar shows no Ctrl key labels: %s", veska.labels_problem().c_str());
  }

  std::string run_note() const {
    if (!ended) return "running";
    return ending ? "ended VESKA has ended" : "stopped VESKA has ended";
  }

  // A new connection, before lws reads from it.
  void accepted(int fd) {
    watch_connection(fd);
    // Descriptors are handed out lowest first: the new one's number tells
    // how many are open.
    if (!said_full && static_cast<unsigned>(fd) + 1 >= descriptor_limit) {
      said_full = true;
      say("%u connections open, as many as the descriptors allow (ulimit -n): new ones wait until one closes",
          descriptor_limit);
    }
  }

  void joined(lws* wsi) {
    connection_upgraded(lws_get_socket_fd(wsi));
    auto browser = std::make_unique<Browser>();
    browser->wsi = wsi;
    browser->budget_at = lws_now_usecs();
    const std::string user = printable(authorised(wsi).value_or(""));
    browser->name = user.empty() ? peer(wsi) : user + " at " + peer(wsi);
    Browser& b = *browser;
    browsers[wsi] = std::move(browser);
    if (operating == nullptr) {
      operating = &b;
      tell_role(b, "role operator " + b.name);
      say("%s operates the station", b.name.c_str());
    } else {
      tell_role(b, "role watcher " + operating->name);
      say("%s watches", b.name.c_str());
    }
    tell_labels(b);
    if (ended) tell_run(b, run_note());
  }

  void left(lws* wsi) {
    auto it = browsers.find(wsi);
    if (it == browsers.end()) return;
    const bool was_operating = operating == it->second.get();
    say("%s has left", it->second->name.c_str());
    browsers.erase(it);
    if (was_operating) {
      operating = nullptr;
      for (auto& [w, b] : browsers) tell_role(*b, "role watcher -");
    }
    if (ended && ending && browsers.empty()) finish();
  }

  void take_over(Browser& b) {
    const lws_usec_t now = lws_now_usecs();
    if (operating == &b || now - b.last_take_over < kTakeOverIntervalMs * LWS_US_PER_MS) return;
    b.last_take_over = now;
    Browser* previous = operating;
    operating = &b;
    tell_role(b, "role operator " + b.name);
    for (auto& [w, other] : browsers) {
      if (other.get() == &b) continue;
      tell_role(*other, other.get() == previous ? "taken " + b.name : "role watcher " + b.name);
    }
    if (previous != nullptr) say("%s took over the station from %s", b.name.c_str(), previous->name.c_str());
    else say("%s operates the station", b.name.c_str());
  }

  // What `b` may still send; past its budget, or while an answer to it is
  // unsent, its reads stop until the timer finds both well again. Each
  // pause pings it: a browser that hung up answers the ping with a reset,
  // which ends its connection at once, though its own end still waits
  // behind what it sent before (read at its budget's pace).
  void spend(Browser& b, size_t bytes) {
    refill(b);
    b.budget -= 1.0 + static_cast<double>(bytes) / 1024.0;
    if ((b.budget < 0 || b.owes_answer()) && !b.paused) {
      b.paused = true;
      lws_rx_flow_control(b.wsi, 0);
      b.probe = true;
      lws_callback_on_writable(b.wsi);
      lws_sul_schedule(context, 0, &b.resume.sul, resume_reads, kResumeCheck);
    }
  }

  static void refill(Browser& b) {
    const lws_usec_t now = lws_now_usecs();
    b.budget = std::min(kMessageBurst, b.budget + static_cast<double>(now - b.budget_at) * kMessagesPerSecond /
                                                      static_cast<double>(LWS_USEC_PER_SEC));
    b.budget_at = now;
  }

  static void resume_reads(lws_sorted_usec_list_t* sul) {
    Browser& b = *reinterpret_cast<Browser::ResumeTimer*>(sul)->self;
    refill(b);
    if (b.budget < 0 || b.owes_answer()) {
      lws_sul_schedule(lws_get_context(b.wsi), 0, &b.resume.sul, resume_reads, kResumeCheck);
      return;
    }
    b.paused = false;
    lws_rx_flow_control(b.wsi, 1);
  }

  void received(Browser& b, const char* data, size_t length) {
    spend(b, length);
    if (b.message.size() + length > kKeyMessageMax) b.message_too_long = true;
    if (!b.message_too_long) b.message.append(data, length);
    if (!lws_is_final_fragment(b.wsi)) return;
    const std::string message = std::move(b.message);
    const bool dropped = b.message_too_long;
    b.message.clear();
    b.message_too_long = false;
    if (dropped || message.empty()) return;
    if (message[0] == 't') take_over(b);
    if (message[0] == 's' && operating == &b) start_again();
    // The one place keys reach veska: from the browser that operates.
    if (message[0] == 'k' && operating == &b && !ended) type_keys(message.substr(1));
  }

  int write_frame(lws* wsi, std::string_view bytes, lws_write_protocol kind) {
    // lws writes its frame header into the LWS_PRE bytes before the data. The buffer is a member
    // so that its memory is reused between messages.
    frame.resize(LWS_PRE + bytes.size());
    std::memcpy(frame.data() + LWS_PRE, bytes.data(), bytes.size());
    return lws_write(wsi, frame.data() + LWS_PRE, bytes.size(), kind) < static_cast<int>(bytes.size()) ? -1 : 0;
  }

  // A browser that sent an unmasked frame (wire_tap.h): closed once it may
  // be written to, which libwebsockets allows only between its frames.
  void refuse(int fd) {
    for (auto& [wsi, browser] : browsers) {
      if (lws_get_socket_fd(wsi) != fd) continue;
      browser->refused = true;
      lws_callback_on_writable(wsi);
    }
  }

  int writable(Browser& b) {
    if (b.refused) {
      send_refusal(lws_get_socket_fd(b.wsi));
      return -1;
    }
    if (!b.role_note.empty()) {
      const std::string text = std::move(b.role_note);
      b.role_note.clear();
      if (write_frame(b.wsi, text, LWS_WRITE_TEXT) < 0) return -1;
    } else if (!b.labels_note.empty()) {
      const std::string text = std::move(b.labels_note);
      b.labels_note.clear();
      if (write_frame(b.wsi, text, LWS_WRITE_TEXT) < 0) return -1;
    } else if (!b.run_note.empty()) {
      const std::string text = std::move(b.run_note);
      b.run_note.clear();
      if (write_frame(b.wsi, text, LWS_WRITE_TEXT) < 0) return -1;
    } else if (b.repaint) {
      b.repaint = false;
      b.pending.clear();
      if (write_frame(b.wsi, screen->repaint(), LWS_WRITE_BINARY) < 0) return -1;
    } else if (!b.pending.empty()) {
      const std::string bytes = std::move(b.pending);
      b.pending.clear();
      if (write_frame(b.wsi, bytes, LWS_WRITE_BINARY) < 0) return -1;
    } else if (b.probe) {
      b.probe = false;
      if (write_frame(b.wsi, "", LWS_WRITE_PING) < 0) return -1;
    } else if (ended && ending) {
      static const char reason[] = "VESKA has ended";
      lws_close_reason(b.wsi, LWS_CLOSE_STATUS_NORMAL, reinterpret_cast<unsigned char*>(const_cast<char*>(reason)),
                       sizeof reason - 1);
      return -1;
    }
    if (b.owes_answer() || b.repaint || !b.pending.empty() || (ended && ending)) lws_callback_on_writable(b.wsi);
    return 0;
  }

  // --- veska's pseudo-terminal -----------------------------------------

  void type_keys(const std::string& keys) {
    // The message is dropped whole, so an escape sequence within it is not cut in half.
    if (keys_out.size() + keys.size() > kKeysQueuedMax) return;  // veska is not reading: keys would pile up
    keys_out += keys;
    flush_keys();
  }

  void flush_keys() {
    while (!keys_out.empty()) {
      const ssize_t n = write(veska.master(), keys_out.data(), keys_out.size());
      if (n > 0) {
        // A write may take only part of the queue; the rest stays in order for the next round.
        keys_out.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // With the terminal's buffer full, the keys wait for LWS_CALLBACK_RAW_WRITEABLE_FILE, which
      // calls this again. After any other failure, or with the terminal gone, they are discarded.
      if (n < 0 && errno == EAGAIN && pty != nullptr) lws_callback_on_writable(pty);
      else keys_out.clear();
      return;
    }
  }

  // False once veska has closed its terminal.
  bool read_veska() {
    char buffer[16384];
    // Reads until nothing is left, which relies on a non-blocking descriptor: a blocking one would
    // hold up every browser here.
    for (;;) {
      const ssize_t n = read(veska.master(), buffer, sizeof buffer);
      if (n > 0) {
        forward(std::string_view(buffer, static_cast<size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EAGAIN means no more for now. End of file or another error gives false, and the callback
      // then returns -1 to close the descriptor, which leads to veska_ended().
      return n < 0 && errno == EAGAIN;
    }
  }

  void forward(std::string_view bytes) {
    screen->feed(bytes);
    for (auto& [wsi, b] : browsers) {
      if (b->repaint) continue;
      b->pending.append(bytes);
      if (b->pending.size() > kBacklogBound) {  // it has fallen behind: the screen whole will do
        b->pending.clear();
        b->repaint = true;
      }
      lws_callback_on_writable(wsi);
    }
  }

  void veska_ended() {
    if (ended) return;
    ended = true;
    pty = nullptr;
    keys_out.clear();
    status = veska.wait();
    say("veska has ended, status %d%s", status, ending ? "" : "; a page may start it again");
    for (auto& [wsi, b] : browsers) tell_run(*b, run_note());
    if (ending) end_soon();
  }

  // veska-web ends once the browsers have been told, or after kEndGrace.
  void end_soon() {
    ending = true;
    if (browsers.empty()) {
      finish();
      return;
    }
    lws_sul_schedule(
        context, 0, &end_timer.sul,
        [](lws_sorted_usec_list_t* sul) { reinterpret_cast<EndTimer*>(sul)->self->finish(); }, kEndGrace);
  }

  // The same veska again, in the same directory with the same environment,
  // on a screen of its own.
  void start_again() {
    if (!ended || ending) return;
    if (std::string error; !veska.restart(error)) {
      say("cannot start veska again: %s", error.c_str());
      for (auto& [wsi, b] : browsers) tell_run(*b, "stopped VESKA could not start: " + printable(error));
      return;
    }
    screen = std::make_unique<ScreenCopy>();
    if (!watch_pty()) return;
    ended = false;
    say("%s started veska again", operating != nullptr ? operating->name.c_str() : "-");
    say_labels_problem();
    for (auto& [wsi, b] : browsers) {
      b->pending.clear();
      b->repaint = true;
      tell_labels(*b);
      tell_run(*b, "running");
    }
  }

  bool watch_pty() {
    lws_sock_file_fd_type fd{};
    fd.filefd = veska.master();
    pty = lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_RAW_FILE_DESC, fd, "veska-pty", nullptr);
    if (pty != nullptr) return true;
    say("cannot watch veska's terminal");
    kill(veska.pid(), SIGTERM);
    status = veska.wait();
    finish();
    return false;
  }

  // SIGTERM, SIGINT, SIGHUP: passed to veska, and veska-web ends after it.
  void signalled() {
    signalfd_siginfo info{};
    while (read(lws_get_socket_fd(signals), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (ended) {
        finish();
        return;
      }
      ending = true;
      kill(veska.pid(), static_cast<int>(info.ssi_signo));
    }
  }

  void finish() {
    done = true;
    // Wakes lws_service so that run() sees done without waiting for another event.
    lws_cancel_service(context);
  }

  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
};

int Server::Impl::callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  Impl& self = of(wsi);
  switch (reason) {
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION:
      self.accepted(static_cast<int>(reinterpret_cast<intptr_t>(in)));
      return 0;
    case LWS_CALLBACK_HTTP: return self.serve_page(wsi, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_FILE_COMPLETION: return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: return self.confirm_upgrade(wsi);
    case LWS_CALLBACK_ESTABLISHED: self.joined(wsi); return 0;
    case LWS_CALLBACK_CLOSED: self.left(wsi); return 0;
    case LWS_CALLBACK_RECEIVE:
      if (auto it = self.browsers.find(wsi); it != self.browsers.end())
        self.received(*it->second, static_cast<const char*>(in), len);
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
      if (auto it = self.browsers.find(wsi); it != self.browsers.end()) return self.writable(*it->second);
      return 0;
    case LWS_CALLBACK_RAW_RX_FILE:
      if (wsi == self.signals) {
        self.signalled();
        return 0;
      }
      return self.read_veska() ? 0 : -1;
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: self.flush_keys(); return 0;
    case LWS_CALLBACK_RAW_CLOSE_FILE:
      if (wsi == self.pty) self.veska_ended();
      return 0;
    default: return 0;
  }
}

namespace {

void log_line(int, const char* line) {
  std::string_view text(line);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  say("libwebsockets: %.*s", static_cast<int>(text.size()), text.data());
}

// lws handles plain HTTP with the first entry. run() adopts the terminal under the name
// "veska-pty", so the two must match, and the null entry ends the list.
const lws_protocols kProtocols[] = {
    {"http", Server::Impl::callback, 0, 0, 0, nullptr, 0},
    {"veska", Server::Impl::callback, 0, 4096, 0, nullptr, 0},
    {"veska-pty", Server::Impl::callback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

const lws_extension kExtensions[] = {
    {"permessage-deflate", lws_extension_callback_pm_deflate, "permessage-deflate; client_max_window_bits"},
    {nullptr, nullptr, nullptr},
};

}  // namespace

Server::Server(const Options& options, std::string password, std::string page_dir, VeskaChild& veska)
    : impl_(std::make_unique<Impl>(options, std::move(password), std::move(page_dir), veska)) {}

Server::~Server() {
  // Destroying the context can still fire callbacks that use the Impl, so it must happen before
  // impl_ is released.
  if (impl_->context != nullptr) lws_context_destroy(impl_->context);
}

bool Server::listen(std::string& error) {
  Impl& s = *impl_;
  lws_set_log_level(LLL_ERR, log_line);
  lws_context_creation_info info{};
  info.port = s.options.port;
  info.iface = s.options.host.c_str();
  info.protocols = kProtocols;
  info.extensions = kExtensions;
  info.user = &s;
  info.alpn = "http/1.1";
  info.options = LWS_SERVER_OPTION_VALIDATE_UTF8;
  // Room for a head up to kHeadLimit as lws lays it out (WireGuard answers
  // a longer one), for 64 requests at a time: 1 MiB at most, and more
  // heads arriving slowly than a few browsers' before others wait.
  info.max_http_header_data = static_cast<unsigned short>(2 * kHeadLimit);
  info.max_http_header_pool = 64;
  // lws stops accepting while this many are open, short of the process's
  // limit, so that accept() never fails (and returns at once) in a loop.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t open_max = std::min<rlim_t>(files.rlim_cur, 65536);
  const rlim_t spare = std::max(kSpareDescriptorsMin, open_max / 4);
  s.descriptor_limit = static_cast<unsigned>(open_max > 2 * spare ? open_max - spare : open_max / 2);
  info.fd_limit_per_thread = s.descriptor_limit;
  // An IPv4 address binds an IPv4 socket to it: on an IPv6 socket lws
  // would listen on every address of the machine.
  if (s.options.host.find(':') == std::string::npos) info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
  if (!s.options.cert.empty()) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = s.options.cert.c_str();
    info.ssl_private_key_filepath = s.options.key.c_str();
  }
  s.context = lws_create_context(&info);
  if (s.context == nullptr) {
    error = "cannot listen on " + url() + (s.options.cert.empty() ? "" : " (or read --cert and --key)");
    return false;
  }
  s.vhost = lws_get_vhost_by_name(s.context, "default");
  return true;
}

std::string Server::url() const {
  const Impl& s = *impl_;
  // With port 0 the system picks one, so the real number is known only from the vhost. Before
  // listen() succeeds this gives the configured port.
  const int port = s.vhost != nullptr ? lws_get_vhost_listen_port(s.vhost) : s.options.port;
  const bool v6 = s.options.host.find(':') != std::string::npos;
  return std::string(s.options.cert.empty() ? "http://" : "https://") + (v6 ? "[" : "") + s.options.host +
         (v6 ? "]" : "") + ":" + std::to_string(port) + "/";
}

int Server::run(int signals) {
  Impl& s = *impl_;
  lws_sock_file_fd_type fd{};
  fd.filefd = signals;
  s.signals = lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, fd, "veska-pty", nullptr);
  if (s.signals == nullptr || !s.watch_pty()) {
    if (s.signals == nullptr) kill(s.veska.pid(), SIGTERM);
    return s.signals == nullptr ? s.veska.wait() : s.status;
  }
  if (s.options.once) s.ending = true;
  s.say_labels_problem();
  while (!s.done) {
    if (lws_service(s.context, 0) < 0) break;
    for (const int refused : take_refused_connections()) s.refuse(refused);
  }
  return s.status;
}

}  // namespace web

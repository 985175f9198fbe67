/*
 * Serves a line-based text protocol that steers a simulated sensor over a Unix stream socket.
 * start_control_channel binds the socket and leaves a detached thread accepting; each connection
 * gets its own detached thread running serve, which cuts the stream into lines and answers each
 * with one line. execute_control parses a request, then acts on the target's scene, chip or clock
 * while holding target.lock, which the connections share. The threads keep the plain target
 * pointer and are never joined, so the target must outlive them.
 */
#include "sim/sensor/control_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"

namespace sim::sensor {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// One hour; in nanoseconds that is 3.6e12, well within int64_t.
constexpr int64_t kMaxWaitMs = 3'600'000;
constexpr size_t kMaxLine = 256;
constexpr int64_t kMaxLiftFrames = 16;
// Equal to the lower limit in read_share, so a lift fades to the same least coverage that a
// request may name.
constexpr double kLeastCoverage = 0.3;

// Takes the next word and fails if it is missing, not wholly a number or out of range; *value
// changes only on success. Base 0 also accepts "0x10". A number too large for strtoll comes back
// as the extreme value, which the limits used here reject.
bool read_number(std::istringstream& in, int64_t low, int64_t high, int64_t* value) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  const long long parsed = std::strtoll(word.c_str(), &end, 0);
  if (end == word.c_str() || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool read_share(std::istringstream& in, double* value) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  const double parsed = std::strtod(word.c_str(), &end);
  // Written as a negated range so that "nan", which strtod accepts, fails too: each comparison
  // with it is false.
  if (end == word.c_str() || *end != '\0' || !(parsed >= 0.3 && parsed <= 1.0)) return false;
  *value = parsed;
  return true;
}

// The same finger and seed reproduce the same touch, so calls that differ in coverage show one
// touch at several sizes. A coverage of 0 keeps the drawn one; read_share never yields less than
// 0.3, so 0 is free for this.
sim::finger::Impression impression(int64_t finger, int64_t seed, double coverage) {
  const sim::finger::MasterPrint master = sim::finger::MasterPrint::generate(static_cast<uint64_t>(finger));
  sim::finger::Touch touch = sim::finger::drawTouch(master, static_cast<uint64_t>(seed));
  if (coverage > 0) touch.coverage = coverage;
  return sim::finger::renderImpression(master, touch);
}

// Owns the connection and closes it on each way out.
void serve(ControlTarget* target, int connection) {
  std::string pending;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(connection, buffer, sizeof buffer);
    if (got <= 0) break;
    // A read may end in mid-line or bring several lines. After "lift\ntrig" the first request is
    // answered and "trig" waits here for its rest.
    pending.append(buffer, static_cast<size_t>(got));
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string answer = execute_control(*target, pending.substr(0, newline)) + "\n";
      pending.erase(0, newline + 1);
      // A short write counts as a failure, since the client could no longer tell where answers
      // begin.
      if (write(connection, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
        close(connection);
        return;
      }
    }
    // Complete lines are already gone at this point, so the limit applies to an unfinished tail
    // and keeps a client that sends no newline from growing the buffer without end.
    if (pending.size() > kMaxLine) break;  // no line that long is a request
  }
  close(connection);
}

}  // namespace

std::string execute_control(ControlTarget& target, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  int64_t a = 0;
  int64_t b = 0;
  double coverage = 0;
  std::string extra;
  if (verb == "place" || verb == "partial") {
    // Words are read in order and || stops at the first bad one. The final read succeeds only if
    // something is left over, which makes surplus words an error. For "place" the coverage stays 0
    // and the drawn one is used.
    if (!read_number(in, 0, INT32_MAX, &a) || !read_number(in, 0, INT32_MAX, &b) ||
        (verb == "partial" && !read_share(in, &coverage)) || (in >> extra)) {
      return "error usage: " + verb + " <finger> <impression>" + (verb == "partial" ? " <coverage>" : "");
    }
    // Rendering takes a while: not under the lock.
    const sim::finger::Impression touch = impression(a, b, coverage);
    std::lock_guard<std::mutex> hold(target.lock);
    target.scene.place(touch);
    return "ok";
  }
  if (verb == "moving") {
    double other = 0;
    if (!read_number(in, 0, INT32_MAX, &a) || !read_number(in, 0, INT32_MAX, &b) || !read_share(in, &coverage) ||
        !read_share(in, &other) || (in >> extra)) {
      return "error usage: moving <finger> <impression> <coverage> <coverage>";
    }
    // Both renderings are finished before the lock is taken, so other connections are not held up
    // by them.
    std::vector<std::optional<sim::finger::Impression>> touches{impression(a, b, coverage), impression(a, b, other)};
    std::lock_guard<std::mutex> hold(target.lock);
    target.scene.play(std::move(touches), true);
    return "ok";
  }
  if (verb == "lifting") {
    int64_t frames = 0;
    if (!read_number(in, 0, INT32_MAX, &a) || !read_number(in, 0, INT32_MAX, &b) ||
        !read_number(in, 1, kMaxLiftFrames, &frames) || (in >> extra)) {
      return "error usage: lifting <finger> <impression> <frames>";
    }
    // The drawn touch, then less contact frame by frame down to the least
    // coverage, then nothing.
    const sim::finger::Impression first = impression(a, b, 0);
    // The drawn coverage may already lie below the least one; start is then 0.3 and the remaining
    // contact frames stay there instead of growing step by step.
    const double start = std::max(first.coverage(), kLeastCoverage);
    std::vector<std::optional<sim::finger::Impression>> touches{first};
    for (int64_t frame = 1; frame < frames; ++frame) {
      // Even steps that end exactly at the least coverage: from 0.9 with 4 frames the rest get
      // 0.7, 0.5 and 0.3. With one frame the loop does not run, so the divisor is never 0.
      touches.emplace_back(impression(a, b, start - (start - kLeastCoverage) * frame / (frames - 1)));
    }
    touches.emplace_back(std::nullopt);
    std::lock_guard<std::mutex> hold(target.lock);
    target.scene.play(std::move(touches), false);
    return "ok";
  }
  if (verb == "noise" || verb == "drift") {
    const bool noise = verb == "noise";
    // The two verbs share the parsing but not the range: noise cannot be negative, while drift may
    // go either way.
    if (!read_number(in, noise ? 0 : -2000, noise ? 200 : 2000, &a) || (in >> extra)) {
      return "error usage: " + verb + " <counts>";
    }
    std::lock_guard<std::mutex> hold(target.lock);
    if (noise) {
      target.scene.set_noise(static_cast<double>(a));
    } else {
      target.scene.set_drift(static_cast<int32_t>(a));
    }
    return "ok";
  }
  if (verb == "fault") {
    std::string kind;
    int64_t skip = 0;
    int64_t count = 0;
    int64_t value = 0;
    ChipFault fault;
    in >> kind;
    const bool known = kind == "nack" || kind == "transfer" || kind == "echo";
    // The limits lie within int32_t, so the casts below lose nothing.
    if (!known || !read_number(in, -1, 0xFF, &a) || !read_number(in, 0, INT32_MAX, &skip) ||
        !read_number(in, -1, INT32_MAX, &count) || !read_number(in, INT32_MIN, INT32_MAX, &value) || (in >> extra)) {
      return "error usage: fault nack|transfer|echo <command> <skip> <count> <value>";
    }
    // Other words were refused above, so the last branch can only be "echo".
    fault.kind = kind == "nack" ? FaultKind::kNack : kind == "transfer" ? FaultKind::kTransferError : FaultKind::kCorruptEcho;
    fault.command = static_cast<int32_t>(a);
    fault.skip = static_cast<int32_t>(skip);
    fault.count = static_cast<int32_t>(count);
    fault.value = static_cast<int32_t>(value);
    std::lock_guard<std::mutex> hold(target.lock);
    target.chip.inject(fault);
    return "ok";
  }
  if (verb == "clear-faults") {
    if (in >> extra) return "error usage: clear-faults";
    std::lock_guard<std::mutex> hold(target.lock);
    target.chip.clear_faults();
    return "ok";
  }
  if (verb == "lift" || verb == "trigger") {
    if (in >> extra) return "error usage: " + verb;
    std::lock_guard<std::mutex> hold(target.lock);
    if (verb == "lift") {
      target.scene.lift();
      return "ok";
    }
    // Only reads the state; the digit is the answer, while "error" is kept for requests that are
    // refused.
    return target.chip.trigger_asserted() ? "ok 1" : "ok 0";
  }
  if (verb == "advance" || verb == "wait-trigger") {
    if (!read_number(in, 0, kMaxWaitMs, &a) || (in >> extra)) return "error usage: " + verb + " <ms>";
    std::lock_guard<std::mutex> hold(target.lock);
    if (verb == "advance") {
      target.clock.advance_ns(a * kNsPerMs);
      return "ok";
    }
    // The trigger is tested before each millisecond is added, so one that is already asserted
    // answers "ok 0" without moving the clock. The lock is held for the whole wait, so requests on
    // other connections that need it are delayed until the answer.
    for (int64_t waited = 0; waited <= a; ++waited) {
      if (target.chip.trigger_asserted()) return "ok " + std::to_string(waited);
      target.clock.advance_ns(kNsPerMs);
    }
    return "error timeout";
  }
  return "error unknown request " + verb;
}

bool start_control_channel(ControlTarget* target, const std::string& runtime_dir, std::string* error) {
  const std::string path = runtime_dir + "/" + kControlSocketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit as well, so a path of exactly the array's size is too long; the
  // copy below takes size() + 1 bytes.
  if (path.size() >= sizeof address.sun_path) {
    *error = "control socket path too long: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    *error = std::string("control socket: ") + std::strerror(errno);
    return false;
  }
  // A socket file left by an earlier run would make bind fail with "address in use". If there is
  // none, the failure of unlink does not matter.
  unlink(path.c_str());
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
    *error = "control socket " + path + ": " + std::strerror(errno);
    // Comes after the message is built, because close may change errno.
    close(listener);
    return false;
  }
  // Captures by value, as the locals are gone once this function returns. The listener now belongs
  // to the thread.
  std::thread([target, listener] {
    for (;;) {
      const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        // An interrupted call is repeated; any other error ends the accepting thread, while open
        // connections carry on in their own.
        if (errno == EINTR) continue;
        return;
      }
      std::thread(serve, target, connection).detach();
    }
  }).detach();
  return true;
}

}  // namespace sim::sensor

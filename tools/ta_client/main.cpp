// vextal-ta-client: sends one request to a running vextalTA and prints the
// reply.
//   vextal-ta-client [--text] [--timeout MS] <runtime-dir> <command> [word...]
//   vextal-ta-client sensor <runtime-dir> <request...>
// The second form sends one request line to the simulated sensor's control
// channel and prints its answer (exit status 1 for an "error" answer).
// The command is a name of fp_protocol.h with or without its FP_REQUEST_
// prefix (GET_VERSION), or a number. Numbers are decimal or 0x-prefixed
// hexadecimal. Prints the reply header
// and the body words up to the last nonzero one (at least word 0); --text
// also prints the body as a NUL-terminated text. Exit status: 0 on a reply,
// 1 when none came, 2 for a bad command line.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ta_client/sensor_control.h"
#include "ta_client/ta_client.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: vextal-ta-client [--text] [--timeout MS] <runtime-dir> <command> [word...]\n"
          "       vextal-ta-client sensor <runtime-dir> <request...>\n");
  return 2;
}

bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
  errno = 0;
  char* end = nullptr;
  long long parsed = strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// The code of a command name (FP_REQUEST_ prefix optional); false when
// there is no such command.
bool ParseCommandName(const char* text, int64_t* code) {
  struct Named {
    const char* name;
    int64_t code;
  };
#define FP_REQUEST_NAMED(name, code) {#name, code},
  static constexpr Named kCommands[] = {FP_REQUEST_CODES(FP_REQUEST_NAMED)};
#undef FP_REQUEST_NAMED
  const char* name = strncmp(text, "FP_REQUEST_", 11) == 0 ? text + 11 : text;
  for (const Named& command : kCommands) {
    if (strcmp(name, command.name) == 0) {
      *code = command.code;
      return true;
    }
  }
  return false;
}

void PrintReply(const vextal_ta_client::Reply& reply, bool text) {
  printf("reply 0x%08x, body %zu bytes\n", reply.header, reply.body.size());
  size_t words = reply.body.size() / 4;
  size_t last = 0;
  for (size_t i = 0; i < words; ++i) {
    if (reply.Word(i) != 0) last = i;
  }
  for (size_t i = 0; i < words && i <= last; ++i) {
    int32_t word = reply.Word(i);
    printf("word[%zu] = %d (0x%08x)\n", i, word, static_cast<uint32_t>(word));
  }
  if (text) {
    std::string body(reply.body.begin(), reply.body.end());
    printf("text: %s\n", body.c_str());
  }
}

// The request words joined by blanks, answered on standard output.
int SensorRequest(int argc, char** argv) {
  if (argc < 4) return Usage();
  std::string request = argv[3];
  for (int i = 4; i < argc; ++i) request += std::string(" ") + argv[i];
  std::string error;
  vextal_ta_client::SensorControl control = vextal_ta_client::SensorControl::Open(argv[2], &error);
  if (!control.is_open()) {
    fprintf(stderr, "vextal-ta-client: %s\n", error.c_str());
    return 1;
  }
  const std::string answer = control.Send(request);
  if (answer.empty()) {
    fprintf(stderr, "vextal-ta-client: no answer from the sensor\n");
    return 1;
  }
  printf("%s\n", answer.c_str());
  return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "sensor") == 0) return SensorRequest(argc, argv);
  bool text = false;
  int64_t timeout_ms = 5000;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--text") == 0) {
      text = true;
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc &&
               ParseNumber(argv[i + 1], 0, INT32_MAX, &timeout_ms)) {
      ++i;
    } else {
      return Usage();
    }
  }
  if (argc - i < 2) return Usage();
  const char* runtime_dir = argv[i++];
  int64_t command;
  if (!ParseCommandName(argv[i], &command) && !ParseNumber(argv[i], INT32_MIN, UINT32_MAX, &command)) {
    return Usage();
  }
  ++i;
  std::vector<int32_t> words;
  for (; i < argc; ++i) {
    int64_t word;
    if (!ParseNumber(argv[i], INT32_MIN, UINT32_MAX, &word)) return Usage();
    words.push_back(static_cast<int32_t>(static_cast<uint32_t>(word)));
  }

  std::string error;
  vextal_ta_client::Connection connection = vextal_ta_client::Connection::Open(runtime_dir, &error);
  if (!connection.is_open()) {
    fprintf(stderr, "vextal-ta-client: %s\n", error.c_str());
    return 1;
  }
  if (!connection.SendRequest(static_cast<uint32_t>(command), words)) {
    fprintf(stderr, "vextal-ta-client: request not sent\n");
    return 1;
  }
  vextal_ta_client::Reply reply;
  switch (connection.Receive(&reply, static_cast<int>(timeout_ms))) {
    case vextal_ta_client::ReceiveResult::kReply:
      PrintReply(reply, text);
      return 0;
    case vextal_ta_client::ReceiveResult::kClosed:
      fprintf(stderr, "vextal-ta-client: channel closed without a reply\n");
      return 1;
    case vextal_ta_client::ReceiveResult::kTimedOut:
      fprintf(stderr, "vextal-ta-client: no reply within %lld ms\n", static_cast<long long>(timeout_ms));
      return 1;
    case vextal_ta_client::ReceiveResult::kFailed:
      break;
  }
  fprintf(stderr, "vextal-ta-client: receive failed\n");
  return 1;
}

// The command server: TESK's command lines from other programs over a local
// socket, one JSON answer a line, in place of the prompt loop.
#pragma once

#include <string>

#include "shell/execute.h"

constexpr size_t kMaxRequestLength = 255; // as long as a typed line can be

// Runs one request line through the statement path as a typed line would
// run, with every key wait at end of input, and gives its answer: one JSON
// object {"ok": ..., "output": "...", "result": number|"text"|null} and a
// line feed. A request that is too long or holds a byte that is no
// printable text is answered ok false without running.
std::string AnswerRequest(const std::string& line);

// Listens on `address` (a Unix socket path or "tcp:PORT"), says where on
// standard output, and serves clients one at a time until a client sends
// Q, or SIGTERM or SIGINT arrives. The exit code: 1 when it could not
// listen, else 0.
int ServeRequests(const char* address);

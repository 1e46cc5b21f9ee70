#include "shell/serve.h"

#include <nlohmann/json.hpp>

#include "platform/console.h"
#include "platform/socket.h"
#include "shell/keys.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

constexpr size_t kReadChunk = 4096;

struct ServeState {
    std::string output; // what the running request printed
    LineResult result;
};

ServeState gServe;

std::string Answer(bool ok, const std::string& output, const LineResult& result) {
    nlohmann::json answer;
    answer["ok"] = ok;
    answer["output"] = output;
    if (!result.set)
        answer["result"] = nullptr;
    else if (result.value.isText)
        answer["result"] = result.value.text;
    else
        answer["result"] = result.value.number;
    // Output is the console's bytes: anything that is no UTF-8 becomes U+FFFD.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string Refusal(const std::string& message) {
    return Answer(false, message, LineResult{});
}

std::string TooLong() {
    return Refusal("ERROR: The request is longer than " + std::to_string(kMaxRequestLength) +
                   " characters.\n");
}

bool Stop() {
    return gShell.quitRequested || ConsoleInterruptPending() || ConsoleTerminateRequested();
}

// Answers each line the client sends, in order, until it finishes or the
// server must stop. A line too long to keep is skipped to its end.
void ServeClient(int fd) {
    std::string line;
    bool overlong = false;
    char chunk[kReadChunk];
    while (!Stop()) {
        const long n = ConnectionRead(fd, chunk, sizeof chunk, Stop);
        if (n <= 0) return;
        for (long i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c != '\n') {
                // One more than the longest request: room for a CR before the LF.
                if (overlong || line.size() > kMaxRequestLength) {
                    overlong = true;
                    line.clear();
                } else {
                    line += c;
                }
                continue;
            }
            const std::string answer = overlong ? TooLong() : AnswerRequest(line);
            line.clear();
            overlong = false;
            if (!ConnectionWrite(fd, answer.data(), answer.size())) return;
            if (Stop()) return;
        }
    }
}

void BeginServing() {
    ConsoleUseMemory("", &gServe.output);
    SetKeysServing(true);
    WatchLineResults(&gServe.result);
}

void EndServing() {
    WatchLineResults(nullptr);
    SetKeysServing(false);
    ConsoleUseFds(0, 1);
}

} // namespace

std::string AnswerRequest(const std::string& request) {
    std::string line = request;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxRequestLength) return TooLong();
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c >= 0x7F)
            return Refusal("ERROR: The request holds a byte that is no printable text (" +
                           std::to_string(c) + " at column " + std::to_string(i + 1) + ").\n");
    }
    gServe.output.clear();
    gServe.result = LineResult{};
    ForgetKeyWaits();
    gShell.pagerLineCount = 0;
    const bool ok = ExecuteLine(line.c_str(), static_cast<int>(line.size()));
    ConsoleFlush(); // what is still buffered belongs to this answer
    return Answer(ok, gServe.output, gServe.result);
}

int ServeRequests(const char* address) {
    ServerSocket server;
    std::string error;
    if (!ServerOpen(address, &server, &error)) {
        LogMessage(kClassErr, "ERROR: Cannot serve on '%s': %s.\n", address, error.c_str());
        return 1;
    }
    LogMessage(kClassOut, "TESK serves command lines on %s.\n", server.where.c_str());
    ConsoleCatchTerminate();
    BeginServing();
    while (!Stop()) {
        const int client = ServerAccept(server, Stop);
        if (client < 0) break;
        ServeClient(client);
        ConnectionClose(client);
    }
    EndServing();
    ServerClose(&server);
    return 0;
}

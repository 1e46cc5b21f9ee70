// The command server's sockets: a Unix-domain socket only the user can
// reach, or a TCP port on the loopback interface, one client at a time.
#pragma once

#include <cstddef>
#include <string>

struct ServerSocket {
    int fd = -1;
    std::string path;             // the Unix socket's file, removed at close; empty for TCP
    unsigned long long inode = 0; // of that file: only our own socket is removed
    std::string where;            // "unix socket '...'" or "tcp 127.0.0.1:PORT"
};

// ADDRESS is a socket path, or "tcp:PORT", "tcp:127.0.0.1:PORT",
// "tcp:localhost:PORT" or "tcp:[::1]:PORT" (port 0: any free one). False
// with the reason in *error (no line end) when it cannot listen there.
bool ServerOpen(const char* address, ServerSocket* server, std::string* error);
void ServerClose(ServerSocket* server);

// Waits for the next client of the server's own user; -1 once stop()
// answers true (it is asked whenever a signal arrives, and twice a second).
// A client of another user is turned away without an answer.
int ServerAccept(const ServerSocket& server, bool (*stop)());

// Reads what the client sent: the byte count, 0 when the client has
// finished, -1 on an error or once stop() answers true.
long ConnectionRead(int fd, char* buffer, size_t size, bool (*stop)());
// Sends all of it; false when the client has gone (no signal is raised).
bool ConnectionWrite(int fd, const char* data, size_t size);
void ConnectionClose(int fd);

/*
 * Listens on a Unix socket path or a loopback TCP port and hands out connected clients of the same
 * user, one descriptor at a time. ServerOpen fills the ServerSocket that ServerAccept then waits
 * on and ServerClose gives up; the connection calls need only the accepted descriptor, which the
 * caller closes. A non-empty path marks a Unix server: it decides how a client's user is checked
 * and whether a file is removed at close. Waits for a client or its data are cut into half-second
 * pieces so that the stop callback gets its turn.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 16;      // clients waiting their turn
constexpr int kStopCheckMs = 500; // a signal between the check and poll waits at most this

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Takes decimal digits only, so a sign, a blank or an empty text fails. The range is checked after
// each digit: the value never passes 655359 before it is refused, and a text of any length cannot
// overflow it. "70000" gets as far as 7000, then fails at 70000. *port is written on success only.
bool ParsePort(const char* text, int* port) {
    if (!*text) return false;
    long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > 65535) return false;
    }
    *port = static_cast<int>(value);
    return true;
}

bool OpenTcp(const char* text, ServerSocket* server, std::string* error) {
    // The last colon splits host from port, because an IPv6 host has colons of its own: "[::1]:80"
    // gives "[::1]" and "80". Without a colon the whole text is the port and the empty host means
    // 127.0.0.1.
    const char* colon = strrchr(text, ':');
    std::string host = colon ? std::string(text, static_cast<size_t>(colon - text)) : "";
    const char* portText = colon ? colon + 1 : text;
    int port = 0;
    if (!ParsePort(portText, &port)) {
        *error = "'" + std::string(portText) + "' is no TCP port (0 to 65535)";
        return false;
    }
    const bool v6 = host == "[::1]";
    if (!host.empty() && host != "127.0.0.1" && host != "localhost" && !v6) {
        *error = Quoted(host) + " is refused: the server listens on the loopback interface only "
                                "(127.0.0.1 or [::1])";
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *a;
    }
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("no socket: ") + strerror(errno);
        return false;
    }
    const int on = 1;
    // Lets a restarted server bind its port again while connections of the previous run are still
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, kBacklog) != 0) {
        *error = "cannot listen on TCP port " + std::string(portText) + ": " + strerror(errno);
        close(fd);
        return false;
    }
    // With port 0 the kernel picks the port at bind; reading the address back puts the real number
    // into `where`.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    server->fd = fd;
    server->where =
        std::string("tcp ") + (v6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(bound);
    return true;
}

// The socket's folder must be the user's own and closed to everyone else:
// in a folder others can write, someone could replace the socket.
bool FolderIsPrivate(const std::string& path, std::string* error) {
    // "a.sock" is checked in ".", "/a.sock" in "/", and "/run/x/a.sock" in "/run/x".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        *error = "the folder " + Quoted(folder) + " of the socket: " + strerror(errno);
        return false;
    }
    // Of the mode only the write bits for group and others count: 0755 passes, 0775 does not.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        *error = "the folder " + Quoted(folder) +
                 " of the socket is not yours alone (use a folder only you can write, such as "
                 "$XDG_RUNTIME_DIR)";
        return false;
    }
    return true;
}

// `path` must be shorter than sun_path, which OpenUnix checks first: the copy has no bound of its
// own, and the zeroed rest of the field ends the string.
sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// A socket file left by a server that is gone is removed; a live one is not.
bool ClearStaleSocket(const std::string& path, std::string* error) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is refused as no socket, whatever it
    // points to. When nothing can be found at the path there is nothing to clear, and bind reports
    // any other trouble.
    if (lstat(path.c_str(), &st) != 0) return true;
    if (!S_ISSOCK(st.st_mode)) {
        *error = Quoted(path) + " exists and is no socket";
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = UnixAddress(path);
    // A connect succeeds only while some process listens behind the file; the file a dead server
    // left behind refuses it.
    const bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address),
                                            sizeof address) == 0;
    if (probe >= 0) close(probe);
    if (live) {
        *error = Quoted(path) + " is in use by a running server";
        return false;
    }
    unlink(path.c_str());
    return true;
}

bool OpenUnix(const char* text, ServerSocket* server, std::string* error) {
    const std::string path = text;
    // One byte stays free for the terminator: with the 108-byte field of Linux, the longest path
    // has 107 characters.
    if (path.empty() || path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        *error = "the socket path must have 1 to " +
                 std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " characters";
        return false;
    }
    if (!FolderIsPrivate(path, error) || !ClearStaleSocket(path, error)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("no socket: ") + strerror(errno);
        return false;
    }
    const sockaddr_un address = UnixAddress(path);
    // The umask belongs to the whole process, so the old one is put back straight after the bind,
    // whether it worked or not.
    const mode_t old = umask(0177); // created 0600: no moment with a wider mode
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, kBacklog) != 0) {
        *error = "cannot listen on " + Quoted(path) + ": " + strerror(errno);
        close(fd);
        // Only a file this bind created is removed; when the bind itself failed, whatever is at
        // the path belongs to someone else.
        if (bound) unlink(path.c_str());
        return false;
    }
    struct stat st {};
    stat(path.c_str(), &st);
    server->fd = fd;
    server->path = path;
    // ServerClose compares this number, so a socket that another server has since put at the same
    // path is left alone.
    server->inode = st.st_ino;
    server->where = "unix socket " + Quoted(path);
    return true;
}

// The kernel's text form of an address in /proc/net/tcp and tcp6.
std::string ProcAddress(const sockaddr_storage& address) {
    char text[64];
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        uint32_t words[4];
        memcpy(words, &a.sin6_addr, sizeof words);
        snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3],
                 ntohs(a.sin6_port));
    } else {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        snprintf(text, sizeof text, "%08X:%04X", a.sin_addr.s_addr, ntohs(a.sin_port));
    }
    return text;
}

// A TCP peer on loopback may be any local user: the owner of the client's
// end, found in the kernel's socket table, must be ours.
bool TcpPeerIsOurs(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    const std::string clientEnd = ProcAddress(peer);
    const std::string serverEnd = ProcAddress(local);
    std::ifstream table(local.ss_family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localField, remoteField, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (!(fields >> slot >> localField >> remoteField >> state >> queues >> timer >>
              retransmits >> uid))
            continue;
        // A loopback connection has two rows, one for each end. The client's row names the client
        // as local and the server as remote, so the addresses are compared crosswise; the other
        // row would give the uid of this server.
        if (localField == clientEnd && remoteField == serverEnd) return uid == geteuid();
    }
    // No matching row, or a table that cannot be read, counts as a stranger.
    return false;
}

bool PeerIsOurs(const ServerSocket& server, int fd) {
    if (server.path.empty()) return TcpPeerIsOurs(fd);
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // For a Unix socket the kernel itself records the client's user at connect time, so no table
    // has to be searched.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == geteuid();
}

// Waits until fd can be read; false once stop() answers true.
bool WaitReadable(int fd, bool (*stop)()) {
    for (;;) {
        if (stop && stop()) return false;
        pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = poll(&wait, 1, kStopCheckMs);
        // Hang-ups and errors on the descriptor also count as ready; the accept that follows then
        // reports them. A timeout gives 0 and goes round to ask stop() again.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

} // namespace

bool ServerOpen(const char* address, ServerSocket* server, std::string* error) {
    *server = ServerSocket{};
    // The prefix always selects TCP; a socket file whose name begins with "tcp:" has to be given
    // as "./tcp:...".
    if (strncmp(address, "tcp:", 4) == 0) return OpenTcp(address + 4, server, error);
    return OpenUnix(address, server, error);
}

// Leaves fd at -1 and the path empty, so closing twice, or closing a server that never opened,
// does nothing.
void ServerClose(ServerSocket* server) {
    if (server->fd >= 0) close(server->fd);
    server->fd = -1;
    struct stat st {};
    if (!server->path.empty() && lstat(server->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_ino == server->inode)
        unlink(server->path.c_str());
    server->path.clear();
}

int ServerAccept(const ServerSocket& server, bool (*stop)()) {
    while (WaitReadable(server.fd, stop)) {
        const int fd = accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern one client that gave up or an interrupted call, not the
            // listening socket, so the wait goes on.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
            return -1;
        }
        if (!PeerIsOurs(server, fd)) {
            close(fd);
            continue;
        }
        // This timeout is what brings ConnectionRead back to stop(). 500 ms become 500000 µs;
        // tv_usec must stay below 1000000, so kStopCheckMs has to stay below 1000.
        const timeval wait{.tv_sec = 0, .tv_usec = kStopCheckMs * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        return fd;
    }
    return -1;
}

// A client's reads block (one call a request, no poll first) but give up
// twice a second, and at once on a signal, so that stop() is asked.
long ConnectionRead(int fd, char* buffer, size_t size, bool (*stop)()) {
    for (;;) {
        if (stop && stop()) return -1;
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0) return n;
        // EAGAIN here means that the receive timeout set in ServerAccept ran out, not that the
        // connection failed.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
}

bool ConnectionWrite(int fd, const char* data, size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which ends
        // the process by default; with it the call just fails with EPIPE.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void ConnectionClose(int fd) {
    if (fd >= 0) close(fd);
}

// A tiny HTTP/1.0 server for tests: listens on 127.0.0.1 on a free port, answers each request from
// a table of canned responses by path (404 for any other path) and closes the connection. It serves
// until it is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {

// The defaults describe a plain 200 answer, so a route that succeeds may set just the type and
// body.
struct CannedResponse {
    int status = 200;
    std::string reason = "OK";
    std::string contentType;  // empty: no Content-Type header
    std::string body;
};

// One background thread accepts and answers connections one after another. The routes are filled
// before that thread starts and are not changed later, so they need no lock; the stop flag and the
// request counter are used from both threads and are therefore atomic.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::map<std::string, CannedResponse> routes) : routes_(std::move(routes)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads back which one it
        // chose.
        a.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("bind/listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Serve uses the listening socket and the routes at once.
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: raise the flag, wait for the thread, then close the socket it was
    // polling. An idle server notices the flag within about 50 ms; one that is busy with a client
    // finishes that exchange first.
    ~LocalHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Requests() const { return requests_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[1024];
            // Reads up to the blank line that ends the headers; a request body is not waited for.
            // A client that stays silent for 2 seconds or hangs up ends the loop early, and what
            // has arrived so far is still counted and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            ++requests_;
            std::string path;
            const auto sp = request.find(' ');
            // For "GET /doc.xml HTTP/1.0" the spaces are at 3 and 12, so 8 characters from index 4
            // give "/doc.xml".
            if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            CannedResponse r{404, "Not Found", "text/plain", "not here"};
            if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
            std::string out = "HTTP/1.0 " + std::to_string(r.status) + " " + r.reason + "\r\n";
            if (!r.contentType.empty()) out += "Content-Type: " + r.contentType + "\r\n";
            out += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
            std::size_t sent = 0;
            // send may take just part of the data, so the loop continues from what was accepted.
            // MSG_NOSIGNAL turns a closed peer into an error result instead of a SIGPIPE that
            // would end the test process.
            while (sent < out.size()) {
                const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(c);
        }
    }

    std::map<std::string, CannedResponse> routes_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace testing_support

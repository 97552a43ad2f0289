// The utility core's one door to libcurl: a single plain-http GET.
#pragma once

#include <stdexcept>
#include <string>

namespace vesk {

// An HTTP request that failed: a network failure (status 0, libcurl's text) or an answer whose
// status is not 2xx (the status line, e.g. "HTTP/1.1 404 Not Found").
class EHttpError : public std::runtime_error {
public:
    EHttpError(const std::string& message, long status) : std::runtime_error(message), status_(status) {}
    long Status() const { return status_; }

private:
    long status_;
};

struct HttpResponse {
    long status = 0;
    std::string statusLine;   // "HTTP/1.1 200 OK", without the line break
    std::string contentType;  // the Content-Type header, or empty
    std::string body;         // the body's bytes as sent (not decoded)
};

// One GET of `url` with the client's defaults: plain http only (any other scheme is refused), no
// proxy (the environment's proxy variables are ignored), no credentials, no extra headers, no
// redirects followed. Throws EHttpError for a failure to get an answer; any answer is returned.
HttpResponse HttpGet(const std::string& url);

}  // namespace vesk

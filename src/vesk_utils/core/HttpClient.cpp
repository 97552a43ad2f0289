/*
 * Performs one blocking GET with a fresh libcurl handle. While the transfer runs, OnBody and
 * OnHeader fill the HttpResponse, and HttpGet then adds the status code and content type. Only a
 * transfer that fails throws; judging the status is up to the caller.
 */
#include "vesk_utils/core/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vesk {
namespace {

void GlobalInit() {
    // libcurl needs its global setup before the first handle exists; call_once makes concurrent
    // first callers wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// May run several times per answer, hence the append. Returning any other count makes libcurl
// abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpResponse*>(user)->body.append(data, size * count);
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The status line of the last answer counts (a "100 Continue" may come first).
    if (line.rfind("HTTP/", 0) == 0) static_cast<HttpResponse*>(user)->statusLine = line;
    return size * count;
}

}  // namespace

HttpResponse HttpGet(const std::string& url) {
    GlobalInit();
    std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl) throw EHttpError("Cannot create the HTTP client", 0);
    HttpResponse r;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for time-outs, which would disturb a multi-threaded
    // process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) throw EHttpError(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)), 0);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char* type = nullptr;
    // The string belongs to the handle, so it is copied before the handle is freed.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) r.contentType = type;
    return r;
}

}  // namespace vesk

/*
 * Performs one blocking GET and streams the answer to two callbacks. The address is split into
 * host, port and path, then session, connection and request handles are opened in that order, each
 * from the one before. on_head sees the status and length once, before any body data; on_chunk
 * then gets the body piece by piece. Either callback stops the transfer by returning false, which
 * still returns the HTTP status and not an error.
 */
#include "platform/win/http.h"

#include <windows.h>
// after windows.h, which it builds on
#include <winhttp.h>

#include "platform/win/utf16.h"

namespace pennix::platform::win {
namespace {

// Closes its handle on every return path. It has no guard against copying, so a copy would close
// the same handle twice.
struct Internet {
  HINTERNET h = nullptr;
  ~Internet() {
    if (h) WinHttpCloseHandle(h);
  }
};

// Call it straight after the failing call, before another system call replaces the last error.
Error failure(const char* what) {
  return Error{std::string(what) + ": " + error_text(GetLastError())};
}

}  // namespace

Result<long> WinHttp::get(const std::string& url, const std::vector<std::string>& headers,
                          const std::function<bool(const update::HttpHead&)>& on_head,
                          const std::function<bool(std::span<const std::uint8_t>)>& on_chunk) {
  auto wide_url = to_utf16(url);
  if (!wide_url) return Error{"the address is not valid UTF-8"};
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer asks for a pointer into the address text instead of a copy.
  // The parts are not zero-terminated, so they are read by length, and wide_url must outlive them.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url->c_str(), 0, 0, &parts)) return failure("not an address");
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return Error{"only http and https addresses are fetched"};
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // Destroyed in reverse order: request, connection, session.
  Internet session, connection, request;
  session.h = WinHttpOpen(L"pennix-updater", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.h)  // before Windows 8.1 there is no automatic proxy
    session.h = WinHttpOpen(L"pennix-updater", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.h) return failure("cannot start an HTTP request");
  // Connecting and each receive may stall for at most a minute; the whole download has no limit.
  WinHttpSetTimeouts(session.h, 0, 30000, 30000, 60000);
  connection.h = WinHttpConnect(session.h, host.c_str(), parts.nPort, 0);
  if (!connection.h) return failure("cannot connect");
  // The flag is what turns on TLS; the port number alone does not.
  request.h = WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!request.h) return failure("cannot make the HTTP request");
  // Redirects are followed (the default), but never from https down to http.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
  std::wstring header_text;
  for (const auto& h : headers) {
    auto wide = to_utf16(h);
    // A line break inside a header would begin another header in the joined text.
    if (!wide || wide->find_first_of(L"\r\n") != std::wstring::npos)
      return Error{"an HTTP header is not one line of text"};
    header_text += *wide + L"\r\n";
  }
  // A length of -1 tells WinHTTP to measure the zero-terminated header text itself. The response
  // has to be received before its headers can be queried.
  if (!WinHttpSendRequest(request.h,
                          header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str(),
                          static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.h, nullptr))
    return failure("the HTTP request failed");

  update::HttpHead head;
  DWORD status = 0, size = sizeof(status);
  if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return failure("the HTTP answer has no status");
  head.status = static_cast<long>(status);
  // Read as text because the plain number query gives 32 bits, too few for a body of 4 GiB or
  // more. A missing or malformed length is no error: content_length is simply not set.
  wchar_t length_text[32];
  size = sizeof(length_text);
  if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                          length_text, &size, WINHTTP_NO_HEADER_INDEX)) {
    wchar_t* end = nullptr;
    const unsigned long long length = wcstoull(length_text, &end, 10);
    if (end != length_text && *end == L'\0') head.content_length = length;
  }
  if (!on_head(head)) return head.status;

  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got))
      return failure("the HTTP answer broke off");
    if (got == 0) break;
    // The span points into the reused buffer, so on_chunk must copy whatever it wants to keep.
    if (!on_chunk(std::span<const std::uint8_t>(buffer.data(), got))) break;
  }
  return head.status;
}

}  // namespace pennix::platform::win

/*
 * Answers HTTP/1.1 requests over loopback TCP: POST bodies are read and thrown away, and other
 * requests get a file from one folder. runServer accepts connections and gives each a detached
 * thread running serveConnection, which handles request after request on the same socket until the
 * peer leaves or a reply falls short. line() and skip() draw on one buffer, so a body must be
 * consumed exactly before the next request line can be read. The threads share the folder on disk,
 * including the markers that cut a reply.
 */
#include "bench_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/file_handle.h"

namespace tamrok::bench {
namespace {

// Buffered reading from one connection.
class Conn {
 public:
  explicit Conn(int fd) : fd_(fd), buffer_(1 << 20) {}

  // Adds at least one byte after end_, or returns false on a close or an error. Moving unread
  // bytes to the front shifts them, which is why line() works out its pointer again after each
  // call. A line that fills the whole 1 MiB without a newline leaves recv no room, so it returns 0
  // and reading ends.
  bool fill() {
    if (start_ > 0 && start_ == end_) start_ = end_ = 0;
    if (end_ == buffer_.size()) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n <= 0) return false;
    end_ += static_cast<std::size_t>(n);
    return true;
  }
  // One line without its CRLF; false when the connection ended first.
  bool line(std::string& out) {
    for (;;) {
      const char* begin = buffer_.data() + start_;
      const void* nl = std::memchr(begin, '\n', end_ - start_);
      if (nl != nullptr) {
        const std::size_t len = static_cast<const char*>(nl) - begin;
        out.assign(begin, len > 0 && begin[len - 1] == '\r' ? len - 1 : len);
        start_ += len + 1;
        return true;
      }
      if (!fill()) return false;
    }
  }
  // Drops `count` bytes of body.
  bool skip(std::uint64_t count) {
    while (count > 0) {
      if (start_ == end_ && !fill()) return false;
      const std::size_t n = std::min<std::uint64_t>(count, end_ - start_);
      start_ += n;
      count -= n;
    }
    return true;
  }
  bool sendAll(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error here; otherwise SIGPIPE
      // could end the whole process.
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::vector<char> buffer_;
  // The unread bytes are [start_, end_), with start_ never above end_.
  std::size_t start_ = 0, end_ = 0;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads a chunked body to its end; returns the payload size, or -1 when it broke off.
long long skipChunked(Conn& conn) {
  long long total = 0;
  std::string line;
  for (;;) {
    if (!conn.line(line)) return -1;
    // Parsing stops at the first character that is not a hex digit, so "1a;x=y" gives 26.
    const unsigned long long size = std::strtoull(line.c_str(), nullptr, 16);
    if (size == 0) {
      do {  // trailers up to the empty line
        if (!conn.line(line)) return -1;
      } while (!line.empty());
      return total;
    }
    // The extra line() takes the CRLF that follows the chunk's data; left there, it would be read
    // as the next size.
    if (!conn.skip(size) || !conn.line(line)) return -1;
    total += static_cast<long long>(size);
  }
}

void serveConnection(int fd, const std::string& folder) {
  FileHandle owned(fd);
  Conn conn(fd);
  std::string line;
  for (;;) {
    if (!conn.line(line)) return;
    // Copied because the header loop reuses line.
    const std::string requestLine = line;
    std::string transferID;
    long long contentLength = -1;
    long long rangeStart = -1;
    bool chunked = false;
    while (conn.line(line) && !line.empty()) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = lower(line.substr(0, colon));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (name == "x-transfer-id") transferID = value;
      if (name == "content-length") contentLength = std::atoll(value.c_str());
      // Only an open-ended range counts: "bytes=400-" gives 400, while "bytes=0-99" leaves -1 and
      // the whole file is sent.
      if (name == "range" && value.rfind("bytes=", 0) == 0 && value.back() == '-') {
        rangeStart = std::atoll(value.c_str() + 6);
      }
      if (name == "transfer-encoding" && lower(value).find("chunked") != std::string::npos) {
        chunked = true;
      }
    }
    if (requestLine.rfind("POST ", 0) == 0) {
      const long long size =
          chunked ? skipChunked(conn) : (conn.skip(contentLength) ? contentLength : -1);
      if (size < 0) return;
      const std::string body = "{\"transfer_id\":\"" + transferID +
                               "\",\"filename\":\"bench.bin\",\"size\":" + std::to_string(size) +
                               "}";
      if (!conn.sendAll("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body)) {
        return;
      }
      continue;
    }
    // GET /api/v1/relay/download/NAME: the file NAME from the folder.
    const std::size_t slash = requestLine.rfind('/', requestLine.rfind(' '));
    // The search for the slash starts at the last space, so the one in "HTTP/1.1" is not found:
    // "GET /x/a.bin HTTP/1.1" gives "a.bin".
    const std::string name = requestLine.substr(slash + 1, requestLine.rfind(' ') - slash - 1);
    FileHandle file(::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (name.find("..") != std::string::npos || !file.valid() || ::fstat(file.get(), &info) != 0) {
      if (!conn.sendAll("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) return;
      continue;
    }
    // A file "NAME.cut" beside it: this one reply stops half-way through the file and the
    // connection closes, as a link that fails would (the resumed-download run).
    const std::string cutMarker = folder + "/" + name + ".cut";
    // Removing the marker is also the test for it, so it cuts one reply and a retry gets the rest.
    const bool cut = ::unlink(cutMarker.c_str()) == 0;
    const off_t size = info.st_size;
    const bool ranged = rangeStart >= 0 && rangeStart < size;
    off_t offset = ranged ? static_cast<off_t>(rangeStart) : 0;
    const std::string etag =
        "\"" + std::to_string(size) + "-" + std::to_string(info.st_mtime) + "\"";
    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    // The length is the full remainder even for a cut reply, so the client can tell that bytes are
    // missing. With size 1000 and start 400 it is 600, and the range reads 400-999/1000.
    head += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nETag: " + etag +
            "\r\nContent-Length: " + std::to_string(size - offset) + "\r\n";
    if (ranged) {
      head += "Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) +
              "/" + std::to_string(size) + "\r\n";
    }
    if (!conn.sendAll(head + "\r\n")) return;
    // A cut reply for 1000 bytes stops at 500; if it starts at 700, max() keeps end at 700 and no
    // body is sent.
    const off_t end = cut ? std::max(offset, size / 2) : size;
    const off_t first = offset;
    while (offset < end) {
      // sendfile may send less than asked and advances offset itself, so the loop simply continues
      // from there.
      const ssize_t n = ::sendfile(conn.fd(), file.get(), &offset, end - offset);
      if (n <= 0) break;
    }
    // What this reply put on the wire, for the run script.
    std::printf("served %s %lld\n", name.c_str(), static_cast<long long>(offset - first));
    std::fflush(stdout);
    // Fewer bytes went out than Content-Length promised, so another reply on this connection would
    // be taken for the rest of the file.
    if (cut || offset < end) return;
  }
}

}  // namespace

int runServer(const std::string& folder) {
  FileHandle listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int yes = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The port stays zero, so the system picks a free one and getsockname has to read it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.get(), 16) != 0) {
    std::perror("bench server");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("port %d\n", ntohs(addr.sin_port));
  // Piped output is fully buffered and the loop below never returns, so without this flush the
  // reader would not see the port.
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each connection's thread lives until its client hangs up; the process is ended by the
    // run script, which takes every thread with it.
    std::thread(serveConnection, fd, folder).detach();
  }
}

}  // namespace tamrok::bench

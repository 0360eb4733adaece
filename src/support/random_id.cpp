#include "support/random_id.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tamrok {
namespace {

// getrandom() blocks only until the kernel's pool is first initialised and never fails for
// small requests afterwards; EINTR is the one transient error worth retrying.
void fillRandom(unsigned char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No secure source at all: an identifier from anything weaker could collide or be
      // guessed, so stopping is the only safe answer.
      std::abort();
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace

std::string randomHex(std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(count);
  fillRandom(bytes.data(), count);
  std::string out;
  out.reserve(count * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::string generateID() { return randomHex(16); }

}  // namespace tamrok

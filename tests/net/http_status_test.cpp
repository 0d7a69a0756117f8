/*
 * Pins the text status_message builds from a numeric status and holds it against reason_phrase for
 * the same number. One table feeds both checks, so a row covers the message and whether a phrase
 * exists.
 */
#include "net/http_status.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumora::net {
namespace {

// The Xtream client and the M3U download name a refused status with these texts.
TEST(HttpStatus, RegisteredPhrasesAndTheRest) {
  struct Case {
    long status;
    std::string message;
  } cases[] = {
      {103, "respuesta HTTP 103 Early Hints"},
      {203, "respuesta HTTP 203 Non-Authoritative Information"},
      {206, "respuesta HTTP 206 Partial Content"},
      {226, "respuesta HTTP 226 IM Used"},
      {302, "respuesta HTTP 302 Found"},
      {308, "respuesta HTTP 308 Permanent Redirect"},
      {401, "respuesta HTTP 401 Unauthorized"},
      {404, "respuesta HTTP 404 Not Found"},
      {407, "respuesta HTTP 407 Proxy Authentication Required"},
      {413, "respuesta HTTP 413 Content Too Large"},
      {422, "respuesta HTTP 422 Unprocessable Content"},
      {425, "respuesta HTTP 425 Too Early"},
      {451, "respuesta HTTP 451 Unavailable For Legal Reasons"},
      {505, "respuesta HTTP 505 HTTP Version Not Supported"},
      {511, "respuesta HTTP 511 Network Authentication Required"},
      // Unassigned or unused codes, and codes outside the classes.
      {306, "respuesta HTTP 306 <unknown status code>"},
      {418, "respuesta HTTP 418 <unknown status code>"},
      {420, "respuesta HTTP 420 <unknown status code>"},
      {509, "respuesta HTTP 509 <unknown status code>"},
      {599, "respuesta HTTP 599 <unknown status code>"},
      {0, "respuesta HTTP 0 <unknown status code>"},
      {999, "respuesta HTTP 999 <unknown status code>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_message(c.status), c.message) << c.status;
    // Compares two booleans, so the phrase must be empty exactly where the message carries the
    // placeholder: for 404 both are false, for 418 both are true. A phrase known to one function
    // and not to the other fails here, even for a row whose message is right.
    EXPECT_EQ(reason_phrase(c.status).empty(), c.message.ends_with("<unknown status code>"));
  }
}

}  // namespace
}  // namespace lumora::net

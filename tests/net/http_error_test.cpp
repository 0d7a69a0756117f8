/*
 * Checks that format_error_chain writes a message and its causes on one line, joined by ": ", with
 * the request's address cut out of both.
 */
#include "net/http_error.hpp"

#include <gtest/gtest.h>

namespace lumora::net {
namespace {

TEST(HttpError, ErrorChainJoinsCausesWithoutTheUrl) {
  // The last cause holds only the query of its URL, and that goes too, leaving "at " with its
  // trailing space. Equal causes are not merged.
  struct Case {
    ErrorChain error;
    std::string line;
  } cases[] = {
      {{"error sending request", {}, ""}, "error sending request"},
      {{"error sending request", {"client error (Connect)", "tcp connect error"}, ""},
       "error sending request: client error (Connect): tcp connect error"},
      {{"error sending request for url (http://h/player_api.php?username=u&password=p)",
        {"dns error", "same words", "same words"},
        "http://h/player_api.php?username=u&password=p"},
       "error sending request for url (): dns error: same words: same words"},
      {{"error decoding response body",
        {"at ?username=u&password=p"},
        "http://h/x?username=u&password=p"},
       "error decoding response body: at "},
  };
  for (const Case& c : cases) EXPECT_EQ(format_error_chain(c.error), c.line);
}

}  // namespace
}  // namespace lumora::net

// What a web view may load: navigation stays on our own pages, no view opens new windows, and
// nothing is downloaded.
#include <cstdio>

#include "platform/shell/shell_state.hpp"

namespace lumora::platform {
namespace {

bool is_own_page(const ShellConfig& config, const char* uri) {
  return uri && origin_of(uri) == config.origin;
}

}  // namespace

bool decide_policy(const ShellConfig& config, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_own_page(config, uri)) {
        webkit_policy_decision_use(decision);
      } else {
        std::fprintf(stderr, "lumoracast: navigation to %s refused\n", uri ? uri : "(none)");
        webkit_policy_decision_ignore(decision);
      }
      return true;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return true;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Nothing is downloaded: a response the view cannot show is dropped.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace lumora::platform

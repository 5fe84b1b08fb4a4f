/*
 * Window mode is set after FormCreate because that call fills in the full-screen settings; the
 * script then watches the form's ticks.
 */
#include "app/intro_session.h"

#include <utility>

namespace quelm {

IntroSession::IntroSession(platform::Display& display, platform::Clock& clock, const Options& options,
                           FormOptions form_options)
    : form_(display, clock, std::move(form_options)), loop_(form_, display), script_(form_, loop_, options) {
  form_.FormCreate();
  if (options.window) form_.DXInitWindow();
  form_.AddTickObserver(&script_);
}

}  // namespace quelm

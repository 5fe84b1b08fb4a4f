// quelm: the intro. Without options it starts full screen.
#include <cstdio>
#include <string>

#include "app/options.h"
#include "app/run.h"

// Parses the options, then runs the intro or stops early: help goes to stdout with exit code 0, an
// error to stderr, flattened to one line, with code 2.
int main(int argc, char** argv) {
  quelm::Options options;
  std::string message;
  switch (quelm::ParseOptions(argc, argv, options, message)) {
    case quelm::ParseOutcome::kHelp:
      std::fputs(message.c_str(), stdout);
      return 0;
    case quelm::ParseOutcome::kError:
      for (char& c : message)
        if (c == '\n') c = ' ';
      std::fprintf(stderr, "quelm: %s\n", message.c_str());
      return 2;
    case quelm::ParseOutcome::kRun:
      break;
  }
  return quelm::RunQuelm(options);
}

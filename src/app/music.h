// The form's view of the module player: the three calls the scene makes.
// Until a player is plugged in, the form plays nothing.
#pragma once

namespace quelm {

class Music {
 public:
  virtual ~Music() = default;
  virtual bool Play() = 0;
  virtual void Stop() = 0;
  virtual void Destroy() = 0;
};

}  // namespace quelm

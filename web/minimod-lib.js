// Library functions of minimod.js (Node.js) that replace emscripten's own.
mergeInto(LibraryManager.library, {
  // /dev/random and /dev/urandom are made at start-up; emscripten's device
  // loads Node's crypto module there and then (about 15 ms of a short render).
  // This one loads it at the first read, which minimod never makes.
  $getRandomDevice: function () {
    var next;
    return function () {
      if (!next) {
        var crypto_module = require("crypto");
        next = function () { return crypto_module["randomBytes"](1)[0]; };
      }
      return next();
    };
  },
});

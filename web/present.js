// Presenting the intro's frames on the page's canvas (display_web.cpp calls
// in with the frame converted to RGBA rows in the module's memory and the
// rectangle that changed since the last frame it presented). One ImageData
// over those rows, kept while the module's memory and the rows stay where
// they are (memory growth replaces the memory's buffer): putImageData reads
// the pixels from there, only those of the changed rectangle.
// The 2D context's lost and restored events are Chromium's (since 99); where
// they exist, a restored canvas, blank again, takes the whole frame next.
"use strict";

window.quelmPresenter = function (canvas) {
  const context = canvas.getContext("2d", { alpha: false });
  if (!context) return null;
  let image = null, heapNow = null, atNow = -1, whole = false;
  canvas.addEventListener("contextrestored", () => { whole = true; });
  return {
    present(heap, at, width, height, x, y, w, h) {
      if (!image || heapNow !== heap.buffer || atNow !== at || image.width !== width || image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(heap.buffer, at, width * height * 4), width, height);
        heapNow = heap.buffer;
        atNow = at;
      }
      if (whole) {
        whole = false;
        x = y = 0;
        w = width;
        h = height;
      }
      if (w > 0 && h > 0) context.putImageData(image, 0, 0, x, y, w, h);
    },
  };
};

// Presenting the intro's frames on the page's canvas (display_web.cpp calls
// in). The frame sits in the module's memory as blue, green, red and an
// unused byte per pixel.
//   - WebGL 2: the rows go up as they are, as an RGBA texture, and the
//     fragment shader swaps red and blue: no conversion on the CPU, and the
//     main thread's part is one copy into the browser's upload buffer.
//   - 2D context, where WebGL 2 is missing or index.html?canvas=2d asks for
//     it: the module converts the rows to RGBA and putImageData takes them
//     from an ImageData over its memory.
// WebGL 2, texStorage2D and texelFetch are in Chromium and Firefox since 2017.
"use strict";

window.quelmPresenter = function (canvas, want) {
  const VERTEX = `#version 300 es
    void main() {
      // One triangle over the whole viewport.
      gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
    }`;
  // Texel for pixel, top row first: exact bytes, no filtering.
  const FRAGMENT = `#version 300 es
    precision highp float;
    uniform highp sampler2D frame;
    out vec4 colour;
    void main() {
      ivec2 size = textureSize(frame, 0);
      ivec2 at = ivec2(gl_FragCoord.xy);
      colour = vec4(texelFetch(frame, ivec2(at.x, size.y - 1 - at.y), 0).bgr, 1.0);
    }`;

  function webgl() {
    const gl = canvas.getContext("webgl2", {
      alpha: false, depth: false, stencil: false, antialias: false, premultipliedAlpha: false,
      preserveDrawingBuffer: false, powerPreference: "low-power",
    });
    if (!gl) return null;
    let width = 0, height = 0, texture = null;
    // The program, made again after a lost context is restored (the texture
    // with the next frame).
    function setUp() {
      width = height = 0;
      texture = null;
      const program = gl.createProgram();
      for (const [type, text] of [[gl.VERTEX_SHADER, VERTEX], [gl.FRAGMENT_SHADER, FRAGMENT]]) {
        const shader = gl.createShader(type);
        gl.shaderSource(shader, text);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
      }
      gl.linkProgram(program);
      gl.useProgram(program);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    }
    canvas.addEventListener("webglcontextlost", (e) => e.preventDefault());
    canvas.addEventListener("webglcontextrestored", setUp);
    setUp();
    return {
      kind: 1,
      gl,
      present(heap, at, w, h, pitch) {
        if (gl.isContextLost()) return;
        // A texture's storage has a fixed size: a new size, a new texture.
        if (w !== width || h !== height) {
          if (texture) gl.deleteTexture(texture);
          texture = gl.createTexture();
          gl.bindTexture(gl.TEXTURE_2D, texture);
          gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, w, h);
          gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
          gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
          gl.viewport(0, 0, w, h);
          width = w;
          height = h;
        }
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, pitch >> 2);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, heap, at);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
    };
  }

  function context2d() {
    const context = canvas.getContext("2d", { alpha: false });
    if (!context) return null;
    // One ImageData over the RGBA rows in the module's memory, kept while
    // that memory and the rows stay where they are (memory growth replaces
    // the memory's buffer): putImageData reads the pixels from there.
    let image = null, heapNow = null, atNow = -1;
    return {
      kind: 2,
      present(heap, at, w, h) {
        if (!image || heapNow !== heap.buffer || atNow !== at || image.width !== w || image.height !== h) {
          image = new ImageData(new Uint8ClampedArray(heap.buffer, at, w * h * 4), w, h);
          heapNow = heap.buffer;
          atNow = at;
        }
        context.putImageData(image, 0, 0);
      },
    };
  }

  return (want !== "2d" && webgl()) || context2d();
};

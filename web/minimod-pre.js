// Runs before minimod.js compiles its WebAssembly (Node.js only).
// V8 first compiles every function with its baseline compiler and recompiles
// a function with its optimising one once it has run for a budget of bytes.
// At the default budget a short render spends more on recompiling the
// one-time start-up code (argument parsing, loading, the song's timeline)
// than it saves; at ten times that budget only the mixing loops go over it,
// within the first seconds of a render.
try {
  require("v8").setFlagsFromString("--wasm-tiering-budget=20000000");
} catch (e) {
  // Another engine: its own defaults.
}

// Runs a program built for the page under node, for the benchmarks: the
// page's console is built at load on a stand-in for the document that takes
// every call and does nothing, as the benchmark never uses the console.
//   node bench/run-wasm.js PROGRAM.js
const path = require('path');
const inert = new Proxy(function () {}, {
  get: (target, key) => (key === Symbol.toPrimitive ? () => '' : key === Symbol.iterator ? undefined : inert),
  set: () => true,
  apply: () => inert,
  construct: () => inert,
});
globalThis.document = inert;
globalThis.window = inert;
globalThis.ResizeObserver = class { observe() {} disconnect() {} };
const create = require(path.resolve(process.argv[2]));
create({ consoleRoot: inert }).catch((error) => {
  console.error(error);
  process.exit(1);
});

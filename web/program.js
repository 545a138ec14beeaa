// Starts the page's program in its console, says how each run ended and
// offers another; on every page it registers the service worker that keeps
// the site for use offline.
'use strict';
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

(function () {
  const program = document.currentScript.dataset.program;
  if (!program) return;
  const root = document.getElementById('console');
  const ended = document.getElementById('ended');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  // Compiled once, while the page draws; each run instantiates it afresh.
  const compiled = WebAssembly.compileStreaming(fetch(program + '.wasm'));

  function run() {
    ended.hidden = true;
    createProgram({
      consoleRoot: root,
      onConsoleEnded(code) {
        status.textContent = 'Exit status ' + code;
        ended.hidden = false;
        again.focus();
      },
      instantiateWasm(imports, receive) {
        compiled.then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => receive(instance))
          .catch(() => {
            status.textContent = 'The program could not be loaded: the network is needed once, for the first visit.';
            ended.hidden = false;
            again.hidden = true;
          });
        return {};
      },
    });
  }
  again.addEventListener('click', run);
  run();
})();

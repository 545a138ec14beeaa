// Starts the page's program in its console, says how each run ended and
// offers another; on every page it registers the service worker that keeps
// the site for use offline.
'use strict';
try {
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
} catch (error) {
  // A page of no origin of its own (a sandboxed frame) gets no service worker.
}

(function () {
  const program = document.currentScript.dataset.program;
  if (!program) return;
  const root = document.getElementById('console');
  const ended = document.getElementById('ended');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const fromDisk = location.protocol === 'file:';

  // A failure to load whose message says what the user can do about it.
  class LoadFailure extends Error {}

  // The program's WebAssembly from the server, as the page's head started
  // to compile it. Where that did not work (streaming compilation takes only
  // a response typed application/wasm, and the load may have failed), the
  // program is fetched again and, from any other server, compiled from its
  // bytes; a failure says why.
  async function fromServer() {
    try {
      if (window.programStart) return await window.programStart;
    } catch (error) {
      // Tried again below, where the cause is found.
    }
    const file = program + '.wasm';
    let response;
    try {
      response = await fetch(file);
    } catch (error) {
      throw new LoadFailure('the server could not be reached. The network is needed once, ' +
        'for the first visit; after it the page works offline.');
    }
    if (!response.ok) {
      throw new LoadFailure(`the server refused ${file} (${response.status}` +
        (response.statusText ? ` ${response.statusText}` : '') + ').');
    }
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
    if (type === 'application/wasm' && WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
  }

  // A page opened from disk fetches no file: its program comes as a script
  // of its own (PROGRAM.wasm.js, the WebAssembly in base64) that hands it
  // to programCode().
  function fromDiskCopy() {
    const file = program + '.wasm.js';
    return new Promise((resolve, reject) => {
      window.programCode = (name, base64) => {
        if (name !== program) return;
        delete window.programCode;
        const text = atob(base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        resolve(WebAssembly.compile(bytes));
      };
      const script = document.createElement('script');
      script.src = file;
      script.onerror = () => reject(new LoadFailure(`this browser did not read ${file} from the disk: ` +
        'it refuses the files of a page opened from disk, or the file is missing. ' +
        'Put the site on a web server, or open it in a browser that reads such files.'));
      document.head.append(script);
    });
  }

  // Compiled once, while the page draws; each run instantiates it afresh.
  const compiled = fromDisk ? fromDiskCopy() : fromServer();
  compiled.catch(() => {});

  // The load failed: the empty console goes, and the reason stands in its
  // place.
  function failed(error) {
    let reason;
    if (error instanceof LoadFailure) reason = 'The program could not be loaded: ' + error.message;
    else if (error instanceof WebAssembly.CompileError) reason = `The program could not be loaded: ${program}.wasm is no program this browser can run (${error.message}).`;
    else reason = `The program could not be started: ${error && error.message ? error.message : error}.`;
    root.replaceChildren();
    status.setAttribute('role', 'alert');
    status.textContent = reason;
    again.hidden = true;
    ended.hidden = false;
  }

  function run() {
    ended.hidden = true;
    if (typeof createProgram !== 'function') {
      failed(new LoadFailure(fromDisk
        ? `this browser did not read ${program}.js from the disk: it refuses the files of a page opened from disk, or the file is missing.`
        : `${program}.js did not load from the server.`));
      return;
    }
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
          .catch(failed);
        return {};
      },
    });
  }
  again.addEventListener('click', run);
  run();
})();

// The page's side of the console: the screen as rows of text, the input
// cursor, a hidden textarea that takes the typing, the Close button, the
// error box and the live region a screen reader follows. browser.cpp calls
// the functions of Module.pageConsole; the page that starts the program
// gives Module.consoleRoot (the element the console is built in) and
// Module.onConsoleEnded(status).
//
// Keys: keydown gives Enter, Backspace and Ctrl+C (the break key when no
// text is selected; with a selection the browser copies); the text itself
// comes from the textarea's input and composition events, which is how
// touch keyboards and input methods type.
Module.pageConsole = (function (root) {
  const kLines = 25;
  const kClosedMark = 0x110000;

  const make = (tag, properties, children) => {
    const element = document.createElement(tag);
    Object.assign(element, properties || {});
    for (const child of children || []) element.append(child);
    return element;
  };

  const close = make('button', { type: 'button', className: 'console-close', textContent: 'Close' });
  const rows = [];
  for (let line = 0; line < kLines; ++line) rows.push(make('div', { className: 'console-row' }));
  const screen = make('div', { className: 'console-screen', id: 'console-screen' }, rows);
  const cursor = make('span', { className: 'console-cursor', hidden: true });
  cursor.setAttribute('aria-hidden', 'true');
  const input = make('textarea', {
    className: 'console-input', autocapitalize: 'off', autocomplete: 'off', spellcheck: false,
  });
  input.setAttribute('aria-label', 'Your answer');
  input.setAttribute('autocorrect', 'off');
  const frame = make('div', { className: 'console-frame' }, [screen, cursor, input]);
  const spoken = make('div', { className: 'visually-hidden' });
  spoken.setAttribute('aria-live', 'polite');
  const message = make('p', { id: 'console-box-message' });
  const ok = make('button', { type: 'submit', textContent: 'OK' });
  const stopSign = make('span', { className: 'console-stop-sign' });
  stopSign.setAttribute('role', 'img');
  stopSign.setAttribute('aria-label', 'Stop');
  const box = make('dialog', { className: 'console-box' }, [
    make('form', { method: 'dialog' }, [
      make('div', { className: 'console-box-body' }, [stopSign, message]),
      make('div', { className: 'console-box-buttons' }, [ok]),
    ]),
  ]);
  box.setAttribute('role', 'alertdialog');
  box.setAttribute('aria-modal', 'true');
  box.setAttribute('aria-describedby', message.id);
  box.setAttribute('aria-label', 'Error');
  root.replaceChildren(make('div', { className: 'console-bar' }, [close]), frame, spoken, box);

  // Every listener of the console goes with the run. The browser may keep
  // an element the user typed in (its undo history does): nothing of the
  // run may be reachable from it once the run has ended.
  const listening = new AbortController();
  const signal = listening.signal;

  // The input the dialogue has not taken yet: character codes, and the close.
  const pending = [];
  let wake = null;          // resolves the read that waits for input
  let unhold = null;        // resolves the hold of the inactive console
  let state = 'running';    // 'running', 'box', 'holding' or 'ended'
  const keysDown = new Set();
  let keysHeldAtBox = new Set();

  function give(...codes) {
    if (state !== 'running') return;
    pending.push(...codes);
    if (wake) {
      const resolve = wake;
      wake = null;
      resolve();
    }
  }

  function closeConsole() {
    if (state === 'holding') {
      state = 'ended';
      unhold();
    } else if (state === 'running') {
      give(kClosedMark);
    }
  }

  // The textarea's text is typed: each character, and each line end (CR
  // LF, LF or CR) as Enter.
  function takeTyped() {
    const text = input.value;
    input.value = '';
    if (text === '') return;
    const codes = [];
    let afterCr = false;
    for (const character of text) {
      if (character === '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = character === '\r';
      codes.push(character === '\r' || character === '\n' ? 13 : character.codePointAt(0));
    }
    give(...codes);
  }


  const selectionText = () => String(window.getSelection ? window.getSelection() : '');

  document.addEventListener('keydown', (event) => {
    keysDown.add(event.code);
    if (state !== 'running' || event.isComposing || event.keyCode === 229) return;
    if (event.target !== input && event.target !== document.body && !frame.contains(event.target)) return;
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    if (event.key === 'Enter' && !ctrl) {
      event.preventDefault();
      give(13);
    } else if (event.key === 'Backspace' && !ctrl) {
      event.preventDefault();
      give(8);
    } else if (ctrl && (event.key === 'c' || event.key === 'C') && !event.shiftKey) {
      if (selectionText() !== '') return;  // the browser copies the selection
      event.preventDefault();
      give(3);
    } else if (document.activeElement !== input && event.key.length === 1 && !event.ctrlKey &&
               !event.metaKey) {
      input.focus();  // the character's text goes to the textarea
    }
  }, { capture: true, signal });
  document.addEventListener('keyup', (event) => {
    keysDown.delete(event.code);
    keysHeldAtBox.delete(event.code);
  }, { capture: true, signal });
  window.addEventListener('blur', () => keysDown.clear(), { signal });

  input.addEventListener('beforeinput', (event) => {
    // A touch keyboard's Enter and Backspace come as edits of the text.
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      event.preventDefault();
      takeTyped();
      give(13);
    } else if (event.inputType === 'deleteContentBackward' && input.value === '') {
      event.preventDefault();
      give(8);
    }
  }, { signal });
  input.addEventListener('input', (event) => {
    if (!event.isComposing) takeTyped();
  }, { signal });
  input.addEventListener('compositionend', () => takeTyped(), { signal });

  // A click on the screen gives the typing back to the textarea, unless it
  // selected text.
  frame.addEventListener('mouseup', () => {
    if (state === 'running' && selectionText() === '') input.focus({ preventScroll: true });
  }, { signal });
  close.addEventListener('click', closeConsole, { signal });
  window.addEventListener('pagehide', closeConsole, { signal });

  // The key that opened the box, and any other key already held down then,
  // is no answer to it: only a key pressed afresh, or the mouse, answers.
  box.addEventListener('keydown', (event) => {
    if (event.repeat || keysHeldAtBox.has(event.code)) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, { capture: true, signal });

  let audio = null;

  return {
    open(title) {
      document.title = title;
      input.focus({ preventScroll: true });
    },
    setTitle(title) {
      document.title = title;
    },
    showRow(line, text) {
      if (rows[line].textContent !== text) rows[line].textContent = text;
    },
    showCursor(column, line, shown) {
      cursor.hidden = !shown;
      frame.style.setProperty('--cursor-column', column);
      frame.style.setProperty('--cursor-line', line);
      // Restarts the blink, so that the cursor shows at once where it went.
      cursor.style.animation = 'none';
      void cursor.offsetWidth;
      cursor.style.animation = '';
    },
    announce(text) {
      spoken.append(make('p', { textContent: text }));
      while (spoken.childElementCount > 30) spoken.firstElementChild.remove();
    },
    beep() {
      try {
        audio = audio || new AudioContext();
        const tone = audio.createOscillator();
        const level = audio.createGain();
        tone.frequency.value = 800;
        level.gain.value = 0.1;
        tone.connect(level).connect(audio.destination);
        tone.start();
        tone.stop(audio.currentTime + 0.15);
      } catch (error) {
        // A page without sound has no alert.
      }
    },
    takeInput(codes) {
      const count = Math.min(pending.length, codes.length);
      codes.set(pending.splice(0, count));
      return count;
    },
    waitForInput() {
      if (pending.length > 0) return Promise.resolve();
      return new Promise((resolve) => { wake = resolve; });
    },
    holdInactive() {
      state = 'holding';
      pending.length = 0;
      return new Promise((resolve) => { unhold = resolve; });
    },
    showErrorBox(text) {
      state = 'box';
      message.textContent = text;
      keysHeldAtBox = new Set(keysDown);
      return new Promise((resolve) => {
        box.addEventListener('close', () => resolve(), { once: true });
        box.showModal();
        ok.focus();
      });
    },
    ended(status) {
      state = 'ended';
      listening.abort();
      if (box.open) box.close();
      root.replaceChildren();
      if (Module.onConsoleEnded) Module.onConsoleEnded(status);
    },
  };
})(Module.consoleRoot);

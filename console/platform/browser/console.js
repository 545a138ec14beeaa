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
// touch keyboards and input methods type. The textarea holds the line being
// typed, as the dialogue holds it, until Enter: an edit anywhere in it (an
// autocorrection, a word deleted) reaches the dialogue as the Backspaces and
// characters that make the same line.

// A call of the program that waits: it gives the page back its event loop
// and goes on where it stopped once the promise that start gives has
// settled. What goes on may be left for good by an error stop, which throws
// "unwind" out of it to start afresh (browser/system.cpp): that ends the
// resumed call and is no error, so it is caught here.
Module.pageWait = (start) => Asyncify.handleSleep((wakeUp) => {
  start().then(() => {
    try {
      wakeUp();
    } catch (error) {
      if (error !== 'unwind') throw error;
    }
  });
});

// The program's start returns once it waits for its first key, the run
// going on from the page's event loop; the runtime's exit after that return
// would throw to leave a program that is still running, and a page's first
// throw costs it a millisecond or two before the first prompt shows.
Module.quit = (status, toThrow) => {
  if (!keepRuntimeAlive()) throw toThrow;
};

Module.pageConsole = (function (root) {
  const kLines = 25;
  const kClosedMark = 0x110000;
  const kLineLength = 126;  // the most characters a line holds
  // The characters of the code page above 0x7F other than 0xA0 to 0xFF.
  const kHighCharacters = '\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152' +
    '\u017d\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178';
  const typable = (character) => {
    const code = character.codePointAt(0);
    return (code >= 32 && code < 127) || (code >= 0xa0 && code <= 0xff) || kHighCharacters.includes(character);
  };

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
  // A row's width in the font as drawn, which may differ a little from
  // 80 times the width of one character as CSS rounds it.
  const ruler = make('span', { textContent: '0'.repeat(80) });
  const rulerBox = make('div', { className: 'console-ruler' }, [ruler]);
  rulerBox.setAttribute('aria-hidden', 'true');
  const frame = make('div', { className: 'console-frame' }, [screen, cursor, input, rulerBox]);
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
  // Close comes after the screen for the keyboard and a screen reader; the
  // style shows it above.
  root.replaceChildren(frame, make('div', { className: 'console-bar' }, [close]), spoken, box);

  // Every listener of the console goes with the run. The browser may keep
  // an element the user typed in (its undo history does): nothing of the
  // run may be reachable from it once the run has ended.
  const listening = new AbortController();
  const signal = listening.signal;

  // The input the dialogue has not taken yet, from pending[taken] on:
  // character codes, and the close.
  let pending = [];
  let taken = 0;
  let stops = 0;            // how many breaks and closes pending holds
  let line = '';            // the line being typed, as the dialogue has been given it
  let wake = null;          // resolves the read that waits for input
  let unhold = null;        // resolves the hold of the inactive console
  let state = 'running';    // 'running', 'box', 'holding' or 'ended'
  const keysDown = new Set();
  let keysHeldAtBox = new Set();

  function give(codes) {
    if (state !== 'running') return;
    for (const code of codes) {
      pending.push(code);
      if (code === 3 || code === kClosedMark) ++stops;
    }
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
      give([kClosedMark]);
    }
  }

  // Gives the dialogue what turns its line into text: a Backspace for each
  // character after the part both share, then text's characters from there.
  // The line keeps the first 126 characters of the code page that text has.
  function giveLine(text) {
    if (state !== 'running') return;
    const wanted = [];
    for (const character of text) {
      if (wanted.length === kLineLength) break;
      if (typable(character)) wanted.push(character);
    }
    const had = [...line];
    let same = 0;
    while (same < had.length && same < wanted.length && had[same] === wanted[same]) ++same;
    const codes = [];
    for (let i = same; i < had.length; ++i) codes.push(8);
    for (let i = same; i < wanted.length; ++i) codes.push(wanted[i].codePointAt(0));
    line = wanted.join('');
    give(codes);
  }

  function giveEnter() {
    if (state !== 'running') return;
    give([13]);
    line = '';
    input.value = '';
  }

  // The textarea's text is the line: each line end in it (CR LF, LF or CR,
  // as a paste brings them) is Enter, and what follows the last one stays
  // as the next line. The textarea then holds what the line holds.
  function takeTyped() {
    if (state !== 'running') {
      input.value = '';  // an inactive console takes nothing
      return;
    }
    const lines = input.value.split(/\r\n|\r|\n/);
    const last = lines.pop();
    for (const text of lines) {
      giveLine(text);
      giveEnter();
    }
    giveLine(last);
    if (state === 'running' && input.value !== line) input.value = line;
  }


  const selectionText = () => String(window.getSelection ? window.getSelection() : '');

  document.addEventListener('keydown', (event) => {
    keysDown.add(event.code);
    if (state !== 'running' || event.isComposing || event.keyCode === 229) return;
    if (event.target !== input && event.target !== document.body && !frame.contains(event.target)) return;
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    if (event.key === 'Enter' && !ctrl) {
      event.preventDefault();
      takeTyped();
      giveEnter();
    } else if (event.key === 'Backspace' && !ctrl) {
      if (event.target === input && input.value !== '') return;  // the textarea's own edit
      event.preventDefault();
      if (input.value === '') {
        give([8]);
      } else {
        input.value = [...input.value].slice(0, -1).join('');
        takeTyped();
      }
    } else if (ctrl && (event.key === 'c' || event.key === 'C') && !event.shiftKey) {
      if (selectionText() !== '') return;  // the browser copies the selection
      event.preventDefault();
      give([3]);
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
      giveEnter();
    } else if (event.inputType === 'deleteContentBackward' && input.value === '') {
      event.preventDefault();
      give([8]);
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
  // A page that goes for good closes its console; one the browser keeps to
  // come back to (Back, Forward) keeps its run, and when it shows again the
  // typing goes back to the console, as at the start.
  window.addEventListener('pagehide', (event) => {
    if (!event.persisted) closeConsole();
  }, { signal });
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && state === 'running') input.focus({ preventScroll: true });
  }, { signal });

  // The key that opened the box, and any other key already held down then,
  // is no answer to it: only a key pressed afresh, or the mouse, answers.
  box.addEventListener('keydown', (event) => {
    if (event.repeat || keysHeldAtBox.has(event.code)) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, { capture: true, signal });

  // Where the cursor stands in pixels: a row wider than the screen wraps
  // at its edge, so the cursor's column may fall on a later line of its row.
  // The line it stands on is kept in sight, above a touch keyboard too.
  let cursorColumn = 0;
  let cursorLine = 0;
  function placeCursor() {
    const column = cursorColumn;
    const line = cursorLine;
    const cell = ruler.getBoundingClientRect().width / 80;
    const perLine = cell > 0 ? Math.max(1, Math.floor((screen.clientWidth + 0.01) / cell)) : 80;
    const lineHeight = input.getBoundingClientRect().height;
    // Set on the two elements that use them: set on the frame, they would
    // have the style of every row worked out again.
    const x = `${(column % perLine) * cell}px`;
    const y = `${rows[line].offsetTop + Math.floor(column / perLine) * lineHeight}px`;
    for (const element of [cursor, input]) {
      element.style.setProperty('--cursor-x', x);
      element.style.setProperty('--cursor-y', y);
    }
  }
  function revealCursor() {
    if (state === 'running' && root.isConnected) input.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  // The cursor's pixels, the scroll that keeps it in sight and the restart
  // of its blink wait for the next frame: worked out at each move, the
  // page's layout would be worked out again for every line the program
  // writes before it waits, and the first prompt would show later. The
  // typing goes to the console in that frame too: a key pressed before it
  // reaches the console all the same (the keydown listener above).
  let cursorFrame = 0;
  let focusInFrame = false;
  function placeCursorInFrame() {
    if (cursorFrame) return;
    cursorFrame = requestAnimationFrame(() => {
      cursorFrame = 0;
      placeCursor();
      // Another name for the same blink starts it afresh, so that the
      // cursor shows at once where it went.
      cursor.classList.toggle('console-cursor-moved');
      if (focusInFrame && state === 'running') input.focus({ preventScroll: true });
      focusInFrame = false;
      revealCursor();
    });
  }
  signal.addEventListener('abort', () => cancelAnimationFrame(cursorFrame));
  const resized = new ResizeObserver(() => { placeCursor(); revealCursor(); });
  resized.observe(screen);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', revealCursor, { signal });
  signal.addEventListener('abort', () => resized.disconnect());

  let audio = null;

  return {
    open(title) {
      document.title = title;
      focusInFrame = true;
      placeCursorInFrame();
    },
    setTitle(title) {
      document.title = title;
    },
    showRow(line, text) {
      if (rows[line].textContent !== text) rows[line].textContent = text;
    },
    showCursor(column, line, shown) {
      cursor.hidden = !shown;
      frame.dataset.cursorColumn = column;
      frame.dataset.cursorLine = line;
      cursorColumn = column;
      cursorLine = line;
      placeCursorInFrame();
    },
    // The live region holds only the newest line: the screen's rows are the
    // dialogue's one copy to read back. A fresh paragraph each time, so that
    // a line that repeats the one before is still told.
    announce(text) {
      spoken.replaceChildren(make('p', { textContent: text }));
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
    // Up to room characters, in order: what finds no room waits for the
    // next take, so that nothing of a long paste is lost. A break or the
    // close behind them goes at once (codes has a place for it) and takes
    // the characters before it along: the run ends there.
    takeInput(codes, room) {
      const isStop = (code) => code === 3 || code === kClosedMark;
      let count = Math.min(pending.length - taken, room);
      for (let i = 0; i < count; ++i) {
        codes[i] = pending[taken + i];
        if (isStop(codes[i])) --stops;
      }
      taken += count;
      if (taken < pending.length && stops > 0) {
        while (!isStop(pending[taken])) ++taken;
        codes[count++] = pending[taken++];
        --stops;
      }
      if (taken === pending.length) {
        pending = [];
        taken = 0;
      } else if (taken > 4096 && taken * 2 > pending.length) {
        pending = pending.slice(taken);
        taken = 0;
      }
      return count;
    },
    waitForInput() {
      if (pending.length > taken) return Promise.resolve();
      return new Promise((resolve) => { wake = resolve; });
    },
    holdInactive() {
      state = 'holding';
      pending = [];
      taken = 0;
      stops = 0;
      line = '';
      input.value = '';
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

'use strict';

// The shell defines this before any page script runs; in a browser it is absent.
const bridge = window.VelmoraNative;
const root = document.documentElement;
const $ = (selector) => document.querySelector(selector);

function show(value) {
  if (value === undefined) return 'undefined';
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

function log(action, state, text) {
  const item = document.createElement('li');
  item.className = state;
  item.dataset.action = action;
  item.dataset.state = state;
  item.textContent = `${new Date().toLocaleTimeString()}  ${action}: ${text}`;
  const list = $('#log');
  list.append(item);
  list.scrollTop = list.scrollHeight;  // only the list scrolls, never the page
}

function setResult(id, state, text) {
  const out = $(`#result-${id}`);
  if (!out) return;
  out.dataset.state = state;
  out.textContent = text;
}

// Every outcome lands both next to its button and in the log.
async function callNative(action, payload) {
  if (!bridge) {
    setResult(action, 'unavailable', 'unavailable: no VelmoraNative here');
    log(action, 'unavailable', 'no VelmoraNative here');
    return { ok: false };
  }
  setResult(action, 'pending', 'waiting…');
  try {
    const value = await bridge.call(action, payload);
    setResult(action, 'resolved', `resolved: ${show(value)}`);
    log(action, 'resolved', show(value));
    return { ok: true, value };
  } catch (error) {
    const message = error && error.message !== undefined ? error.message : String(error);
    setResult(action, 'rejected', `rejected: ${message}`);
    log(action, 'rejected', message);
    return { ok: false, error: message };
  }
}

// --- Notes ------------------------------------------------------------------

const notes = [
  {
    title: 'Welcome',
    body: 'Velmora keeps your notes close.\n\nThis page is the demo start page of the desktop shell. ' +
      'The cards around this note exercise what the shell offers the page.',
  },
  { title: 'Ideas / Plans', body: 'Ship the desktop shell.\nWrite more notes.\nTry biometric unlock.' },
  { title: 'Groceries', body: 'Oat milk, coffee beans, apples, bread.' },
  { title: 'Reading list', body: 'A pattern language. The design of everyday things.' },
];

function renderNotes(filter = '') {
  const list = $('#note-list');
  const needle = filter.trim().toLowerCase();
  list.replaceChildren();
  for (const note of notes) {
    if (needle && !`${note.title}\n${note.body}`.toLowerCase().includes(needle)) continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = note.title;
    const preview = document.createElement('small');
    preview.textContent = note.body.split('\n')[0];
    button.append(preview);
    button.setAttribute('aria-current', String($('#note-title').textContent === note.title));
    button.addEventListener('click', () => {
      openNote(note);
      renderNotes($('#search').value);
    });
    const item = document.createElement('li');
    item.append(button);
    list.append(item);
  }
  $('#note-empty').hidden = list.children.length > 0;
}

function openNote(note) {
  $('#note-title').textContent = note.title;
  $('#note-body').textContent = note.body;
}

// --- What the page sees -----------------------------------------------------

function attr(name) {
  return root.hasAttribute(name) ? show(root.getAttribute(name)) : '(not set)';
}

function renderEnvironment() {
  $('#env-bridge').textContent = bridge ? 'present' : 'absent (ordinary browser)';
  $('#env-frozen').textContent = bridge ? String(Object.isFrozen(bridge)) : 'n/a';
  $('#env-platform').textContent = bridge ? show(bridge.platform) : 'n/a';
  $('#env-biometry').textContent = bridge ? show(bridge.biometry) : 'n/a';
  $('#env-data-native').textContent = attr('data-native');
  $('#env-data-fullscreen').textContent = attr('data-fullscreen');
  $('#env-ua').textContent = navigator.userAgent;
}

new MutationObserver(renderEnvironment).observe(root, {
  attributes: true,
  attributeFilter: ['data-native', 'data-fullscreen'],
});

// --- Biometric unlock and local copies --------------------------------------

const username = () => $('#username').value;

function base64Utf8(text) {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

const welcomeMarkdown = `# Welcome to Velmora

Saved from the demo page as a local copy.

- Plain UTF-8 text: café, Grüße, 日本語 ✓
- Notes stay readable without the app.
`;

const plansText = 'Plans\n- Ship the desktop shell\n- Write more notes\n';

const actions = {
  bioSave: () => ({ username: username(), password: $('#password').value }),
  bioHas: () => ({ username: username() }),
  bioUnlock: () => ({ username: username() }),
  bioForget: () => ({ username: username() }),
  reveal: () => ({
    username: username(),
    files: [
      { path: 'Notes/Welcome.md', data: base64Utf8(welcomeMarkdown) },
      { path: 'Notes/Ideas/Plans.txt', data: base64Utf8(plansText) },
    ],
    select: 'Notes/Welcome.md',
  }),
};

for (const [action, payload] of Object.entries(actions)) {
  $(`#btn-${action}`).addEventListener('click', () => callNative(action, payload()));
}

// --- Lock -------------------------------------------------------------------

function lock() {
  $('#lock').hidden = false;
  $('#layout').inert = true;
  $('#lock-message').textContent = '';
  $('#unlock-password').value = '';
  $('#btn-unlock-bio').hidden = !(bridge && bridge.biometry != null);
  $('#unlock-password').focus();
  log('lock', 'resolved', 'locked');
}

function unlock(how) {
  $('#lock').hidden = true;
  $('#layout').inert = false;
  log('unlock', 'resolved', how);
}

window.addEventListener('velmora:lock', lock);
$('#btn-lock').addEventListener('click', () => window.dispatchEvent(new Event('velmora:lock')));

// The demo has no account: the password typed in "Biometric unlock" is the
// one to match, and with none set any non-empty password opens.
$('#lock-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const typed = $('#unlock-password').value;
  const expected = $('#password').value;
  if (typed && (!expected || typed === expected)) {
    unlock('password');
  } else {
    $('#lock-message').textContent = 'Wrong password.';
  }
});

$('#btn-unlock-bio').addEventListener('click', async () => {
  $('#lock-message').textContent = 'Waiting for biometrics…';
  const result = await callNative('bioUnlock', { username: username() });
  if (result.ok && result.value != null && result.value !== false && result.value !== '') {
    unlock('biometrics');
  } else {
    $('#lock-message').textContent = result.ok ? 'Not unlocked.' : `Not unlocked: ${result.error}`;
  }
});

// --- Files, dialogs, windows ------------------------------------------------

$('#file-input').addEventListener('change', (event) => {
  const files = [...event.target.files];
  $('#file-count').textContent = files.length ? `${files.length} file(s) chosen` : 'No files chosen';
  $('#file-names').replaceChildren(
    ...files.map((file) => {
      const item = document.createElement('li');
      item.textContent = file.name;
      return item;
    }),
  );
  log('files', 'resolved', show(files.map((file) => file.name)));
});

$('#btn-alert').addEventListener('click', () => {
  alert('Hello from Velmora.');
  $('#result-alert').textContent = 'closed';
  log('alert', 'resolved', 'closed');
});

$('#btn-confirm').addEventListener('click', () => {
  const answer = confirm('Delete this note?');
  $('#result-confirm').textContent = String(answer);
  log('confirm', 'resolved', String(answer));
});

$('#btn-open').addEventListener('click', () => {
  const opened = window.open('frame.html?opened=1', '_blank');
  const text = opened ? 'returned a window' : 'returned null';
  $('#result-open').textContent = text;
  log('window.open', 'resolved', text);
});

// --- Start ------------------------------------------------------------------

$('#search').addEventListener('input', (event) => renderNotes(event.target.value));
$('#browser-note').hidden = Boolean(bridge);
openNote(notes[0]);
renderNotes();
renderEnvironment();

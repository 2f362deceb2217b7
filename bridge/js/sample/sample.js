// The sample claims page: every control calls one member of IO and every event lands in the log.
import { connect } from '../brisken.js';

const LISTS = ['Estimates', 'Photos', 'PrintDocs', 'Files'];
const $ = (id) => document.getElementById(id);
let io = null;

function log(text) {
  const item = document.createElement('li');
  item.textContent = `${new Date().toLocaleTimeString()} ${text}`;
  $('log').append(item);
  item.scrollIntoView({ block: 'nearest' });
}

function showState(text, isError = false) {
  $('agent-state').textContent = text;
  $('agent-state').classList.toggle('error', isError);
}

// Runs one page action; an agent error goes to the log instead of being lost.
function action(id, work) {
  $(id).addEventListener('click', async () => {
    try {
      await work();
    } catch (e) {
      log(`${id} failed: ${e.message}`);
    }
  });
}

async function refreshLists() {
  for (const list of LISTS) {
    const count = await io.TheCountOf(list);
    $(`count-${list}`).textContent = count;
    const items = [];
    for (let n = 1; n <= count; n++) {
      const path = await io.TheNameOf(list, n);
      const caption = list === 'Estimates' ? '' : await io.TheCaptionOf(list, n);
      const item = document.createElement('li');
      item.textContent = caption ? `${caption} — ${path}` : path;
      items.push(item);
    }
    $(`list-${list}`).replaceChildren(...items);
  }
}

async function startConnection() {
  const port = Number($('port').value) || undefined;
  showState('connecting…');
  try {
    const agent = await connect({ port });
    io = await agent.create();
    agent.onClose((code, reason) => {
      showState(`disconnected: ${reason}`, true);
      log(`connection closed (${code}) ${reason}`);
    });
    showState(`connected to Brisken ${agent.version}`);
  } catch (e) {
    showState(e.message, true);
    log(`connect failed: ${e.message}`);
    return;
  }
  // One refresh at a time: a heartbeat that comes while the lists are read is skipped.
  let refreshing = false;
  io.on('PublishInfo', async () => {
    log('PublishInfo');
    if (refreshing) return;
    refreshing = true;
    try {
      await refreshLists();
    } catch (e) {
      log(`refresh failed: ${e.message}`);
    } finally {
      refreshing = false;
    }
  });
  io.on('IOStatus', (status, message, detail) => {
    log(`IOStatus ${status} ${message}${detail ? ` — ${detail}` : ''}`);
    $('status').textContent = status;
    $('status-message').textContent = message;
    $('status-detail').textContent = detail;
  });
  io.on('Progress', (percent) => {
    $('progress').value = percent;
  });
  for (const button of document.querySelectorAll('button:disabled')) button.disabled = false;
}

action('connect', startConnection);
action('init', async () => {
  await io.Init();
  log(`Init: ${await io.CommandStatus()}`);
});
action('select-estimate', () => io.SelectEstimate());
action('select-photos', () => io.SelectPhotos());
action('setup', () => io.PerformSetup());
action('select-file', async () => {
  await io.SelectFile();
  await refreshLists();
});
action('manual-ems', async () => {
  const ok = await io.ManualSelectEMS($('env-path').value);
  log(`ManualSelectEMS: ${ok ? 'added' : 'not an estimate'}`);
  await refreshLists();
});
action('refresh', refreshLists);
// Each transfer is awaited to its end; the IOStatus events show it going meanwhile.
async function transfer(member, ...args) {
  $('progress').value = 0;
  const end = await io.transfer(member, ...args);
  log(`${member} ended: ${end.status} ${end.message}${end.detail ? ` — ${end.detail}` : ''}`);
}
action('upload', () => transfer('MoveFilesToServer', $('assignment').value, $('worker').value,
                                $('worker-type').value, $('server').value));
action('deliver', () => transfer('DeliverAssignment', $('assignment').value, $('server').value));
action('deliver-mie', async () => {
  await io.set('EnableMIE', true);
  await transfer('DeliverMIEFile', $('estimate-guid').value, $('server').value);
});

const initial = new URLSearchParams(location.search);
if (initial.get('port')) $('port').value = initial.get('port');
for (const [field, key] of [['server', 'server'], ['assignment', 'assignment'],
                            ['env-path', 'env'], ['estimate-guid', 'estimate']]) {
  if (initial.get(key)) $(field).value = initial.get(key);
}

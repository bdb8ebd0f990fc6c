// The live meter under the passphrase field: measured on every edit, in the
// page itself; nothing is sent anywhere.
import { checkEntropy, validate } from './phrasemeter/index.js';

const passphrase = document.getElementById('passphrase');
const minimum = document.getElementById('minimum');
const fill = document.getElementById('fill');
const verdict = document.getElementById('verdict');

function update() {
  const text = passphrase.value;
  const min = Number.parseInt(minimum.value, 10) || 0;
  const measured = checkEntropy(text);
  const { ok } = validate(text, { entropy: min });
  fill.style.width = `${(measured / 8) * 100}%`;
  fill.classList.toggle('ok', ok);
  if (text === '') {
    verdict.textContent = 'Type a passphrase to measure it.';
  } else if (min <= 0) {
    verdict.textContent = `${measured} bits per byte: the check is off.`;
  } else {
    verdict.textContent = `${measured} bits per byte: ${ok ? 'strong enough' : 'too weak'}, more than ${min} is needed.`;
  }
}

passphrase.addEventListener('input', update);
minimum.addEventListener('input', update);
update();

// The live meter under the passphrase field: measured on every edit, in the
// page itself; nothing is sent anywhere. The package is loaded from
// phrasemeter/ beside the page, where the build puts it; the fields stay
// disabled until it has loaded, and if it cannot load, the page says so.
const passphrase = document.getElementById('passphrase');
const show = document.getElementById('show');
const minimum = document.getElementById('minimum');
const message = document.getElementById('minimum-message');
const fill = document.getElementById('fill');
const mark = document.getElementById('mark');
const scale = [...document.getElementById('scale').children];
const verdict = document.getElementById('verdict');

// The minimum that the field holds, or null and what is wrong with it.
function readMinimum() {
  const { validity, value } = minimum;
  if (validity.badInput) return [null, 'Type a whole number from 0 to 8.'];
  if (value === '') return [null, 'Type a minimum from 0 to 8.'];
  if (validity.stepMismatch) return [null, 'Measures are whole numbers: type one from 0 to 8.'];
  if (validity.rangeUnderflow) return [null, 'The lowest minimum is 0, which lets every passphrase through.'];
  if (validity.rangeOverflow) return [null, 'No passphrase measures more than 8: type a minimum from 0 to 8.'];
  return [Number(value), ''];
}

const bits = (count) => `${count} ${count === 1 ? 'bit' : 'bits'} per byte`;

function update({ checkEntropy, validate }) {
  const text = passphrase.value;
  const [min, problem] = readMinimum();
  message.textContent = problem;
  minimum.setAttribute('aria-invalid', String(min === null));
  const measured = checkEntropy(text);
  const judged = text !== '' && min > 0;
  const ok = judged && validate(text, { entropy: min }).ok;

  fill.style.width = `${(measured / 8) * 100}%`;
  fill.classList.toggle('ok', judged && ok);
  fill.classList.toggle('weak', judged && !ok);
  mark.hidden = min === null || min === 0;
  mark.style.left = `${((min ?? 0) / 8) * 100}%`;
  scale.forEach((label, value) => label.classList.toggle('minimum-here', value === min));
  verdict.classList.toggle('failed', judged && !ok);
  if (text === '') {
    verdict.textContent = 'Type a passphrase to measure it.';
  } else if (min === null) {
    verdict.textContent = `${bits(measured)}, not judged until the minimum is a whole number from 0 to 8.`;
  } else if (min === 0) {
    verdict.textContent = `${bits(measured)}. With a minimum of 0 the check is off.`;
  } else if (ok) {
    verdict.textContent = `Strong enough: ${bits(measured)}, more than the minimum of ${min}.`;
  } else {
    verdict.textContent = `Too weak: ${bits(measured)}, and it needs more than ${min}.`;
  }
}

try {
  const phrasemeter = await import('./phrasemeter/index.js');
  await phrasemeter.ready();
  const measure = () => update(phrasemeter);
  passphrase.addEventListener('input', measure);
  minimum.addEventListener('input', measure);
  show.addEventListener('change', () => {
    passphrase.type = show.checked ? 'text' : 'password';
  });
  for (const field of [passphrase, show, minimum]) field.disabled = false;
  measure();
} catch (error) {
  verdict.classList.add('failed');
  verdict.textContent = `The meter could not be loaded, so nothing typed here is measured (${error.message}). `
    + 'The page needs the phrasemeter package in phrasemeter/ beside it, as in the site that the build assembles.';
}

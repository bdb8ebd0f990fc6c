// What a TypeScript user writes, checked against the package's declarations:
// the lines marked @ts-expect-error must not compile.
import { Meter, checkEntropy, measure, ready, validate, type ModuleSource, type Options, type Verdict } from 'phrasemeter';

const loaded: Promise<void> = ready();
const sources: ModuleSource[] = ['phrasemeter.wasm', new URL('phrasemeter.wasm', 'http://localhost/'), new ArrayBuffer(8), new Uint8Array(8)];
const fromSource: Promise<void> = ready(sources[0]);

const measured: number = checkEntropy('correct horse battery staple');
const fromBytes: number = checkEntropy(new Uint8Array([0xc3, 0xa9]));
const minimum: Options = { entropy: 3 };
const verdict: Verdict = validate('correct horse battery staple', minimum);
const withBigInt: boolean = validate('abcd', { entropy: 3n }).ok;
const byDefault: { ok: boolean; entropy: number } = validate('abcd');

const meter = new Meter();
meter.add('correct horse');
meter.add(new Uint8Array([0x20]));
const ofMeter: number = checkEntropy(meter);
const meterVerdict: Verdict = validate(meter, { entropy: 3 });
const fromFile: Promise<Meter> = measure(new Blob(['battery staple']));
const fromStream: Promise<Meter> = measure(new Blob(['battery staple']).stream());
const fromPieces: Promise<Meter> = measure(['battery', new Uint8Array([0x20]), 'staple']);

// @ts-expect-error ready takes the module's URL or its bytes
ready(5);
// @ts-expect-error a number is not a passphrase
checkEntropy(5);
// @ts-expect-error an options record names its minimum
validate('abcd', {});
// @ts-expect-error the minimum is a number, not text
validate('abcd', { entropy: '3' });
// @ts-expect-error an ArrayBuffer is not a piece: a Uint8Array over it is
meter.add(new ArrayBuffer(4));
// @ts-expect-error a number is not a source of pieces
measure(5);

export { loaded, fromSource, measured, fromBytes, verdict, withBigInt, byDefault, ofMeter, meterVerdict, fromFile, fromStream, fromPieces };

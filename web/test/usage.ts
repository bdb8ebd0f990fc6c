// What a TypeScript user writes, checked against the package's declarations:
// the lines marked @ts-expect-error must not compile.
import { checkEntropy, validate, type Options, type Verdict } from 'phrasemeter';

const measure: number = checkEntropy('correct horse battery staple');
const fromBytes: number = checkEntropy(new Uint8Array([0xc3, 0xa9]));
const minimum: Options = { entropy: 3 };
const verdict: Verdict = validate('correct horse battery staple', minimum);
const withBigInt: boolean = validate('abcd', { entropy: 3n }).ok;
const byDefault: { ok: boolean; entropy: number } = validate('abcd');

// @ts-expect-error a number is not a passphrase
checkEntropy(5);
// @ts-expect-error an options record names its minimum
validate('abcd', {});
// @ts-expect-error the minimum is a number, not text
validate('abcd', { entropy: '3' });

export { measure, fromBytes, verdict, withBigInt, byDefault };

/** A passphrase: a string, measured as its UTF-8 bytes, or the bytes themselves. */
export type Passphrase = string | Uint8Array;

/** One options record: the entropy minimum, in bits per byte. */
export interface Options {
  /** A measure must be greater than this to pass; 0 or below switches the check off. */
  entropy: number | bigint;
}

export interface Verdict {
  /** Whether the passphrase passed (always false under the default minimum of 80). */
  ok: boolean;
  /** The measure, 0 to 8; 0 when the check was off. */
  entropy: number;
}

/** The Shannon entropy of the passphrase's bytes in bits per byte, truncated: 0 to 8. */
export function checkEntropy(passphrase: Passphrase): number;

/**
 * Judges the passphrase against `options.entropy`, or without options against
 * the library's default minimum of 80, which nothing can pass.
 */
export function validate(passphrase: Passphrase, options?: Options): Verdict;

/** A passphrase or a piece of one: a string, measured as its UTF-8 bytes, or the bytes themselves. */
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

/**
 * A passphrase measured as it arrives, in pieces: `checkEntropy(meter)` is
 * `checkEntropy` of everything added so far, concatenated, however it was
 * split. Strings added one after another are joined as text, so a surrogate
 * pair split between two of them is one character. A meter is an ordinary
 * object of about 7 KB: dropping it frees it.
 */
export class Meter {
  /** Adds `piece` after what was added before. */
  add(piece: Passphrase): void;
}

/** What `measure` reads: a `Blob` or `File`, a `ReadableStream`, or an (async) iterable of pieces such as a Node stream. */
export type Source =
  | { stream(): StreamOfPieces }
  | StreamOfPieces
  | AsyncIterable<Passphrase>
  | Iterable<Passphrase>;

/** A `ReadableStream` of pieces, as far as `measure` uses one. */
export interface StreamOfPieces {
  getReader(): {
    read(): Promise<{ done: boolean; value?: Passphrase }>;
    cancel(reason?: unknown): Promise<void>;
  };
}

/** What `ready` instantiates: the module's URL, fetched, or its bytes. */
export type ModuleSource = string | URL | ArrayBuffer | ArrayBufferView;

/**
 * Resolves once the WebAssembly module is instantiated; `checkEntropy`,
 * `validate` and `Meter.add` throw until then. In browsers and bundles the
 * first call loads `source`, by default `phrasemeter.wasm` beside the
 * package's file (or beside the script of a bundle without `import.meta`),
 * and later calls share its promise; after a failure the next call tries
 * again. In Node the module is loaded with the package, and the promise is
 * already resolved (`source` is not read).
 */
export function ready(source?: ModuleSource): Promise<void>;

/** The Shannon entropy of the passphrase's bytes in bits per byte, truncated: 0 to 8. */
export function checkEntropy(passphrase: Passphrase | Meter): number;

/**
 * Judges the passphrase against `options.entropy`, or without options against
 * the library's default minimum of 80, which nothing can pass.
 */
export function validate(passphrase: Passphrase | Meter, options?: Options): Verdict;

/** A new meter fed with everything `source` holds, read one chunk at a time. */
export function measure(source: Source): Promise<Meter>;

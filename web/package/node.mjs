// Node's `import`: the CommonJS entry itself, so that a program that both
// imports and requires the package gets one module, whose meters either
// side can measure.
import phrasemeter from './index.cjs';

export const { Meter, checkEntropy, measure, ready, validate } = phrasemeter;

export * from './decimal';
export * from './decimal-text';
export * from './invoice-decimals';
export * from './money';

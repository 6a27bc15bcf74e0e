export * from './decimal';
export * from './decimal-text';
export * from './invoice-decimals';
export * from './money';
export * from './money-text.pipe';

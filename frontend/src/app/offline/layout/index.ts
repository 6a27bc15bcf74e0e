export * from './local-layout';
export * from './migrate';
export * from './statements';

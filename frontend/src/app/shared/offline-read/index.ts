export * from './network-failure';
export * from './offline-gate';
export * from './offline-snapshot-banner';
export * from './read-with-fallback';
export * from './reload-when-back';
export * from './screen-snapshot';
export * from './snapshot-time';

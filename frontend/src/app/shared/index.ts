// Screens import the kit from here. The frame (core/shell, the document hosts) imports each piece from
// its own file instead: this index brings every piece it names into the first load.
export * from './dialog/dialog-frame';
export * from './dialog/kit-dialog.service';
export * from './form/form-field';
export * from './input/decimal-entry';
export * from './input/money-input';
export * from './input/quantity-input';
export * from './overlay/popover';
export * from './overlay/top-layer';
export * from './table/virtual-table';
export * from './list/load-sequence';
export * from './list/paged-list';
export * from './list/query-state';
export * from './tabs/workspace-tabs';
export * from './form/form-state';
export * from './form/save-key';
export * from './form/leave-question';
export * from './form/form-host';
export * from './download/save-file';
export * from './download/download.service';
export * from './offline-read';
export * from './chart/bar-chart';
export * from './chart/donut-chart';
export * from './permission/app-can';
export * from './list/busy-actions';
export * from './qr/qr-data-url';
export * from './keypad/touch-keypad';

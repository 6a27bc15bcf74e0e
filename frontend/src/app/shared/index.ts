export * from './dialog/dialog-frame';
export * from './dialog/kit-dialog.service';
export * from './form/form-field';
export * from './input/decimal-entry';
export * from './input/money-input';
export * from './input/quantity-input';
export * from './overlay/popover';
export * from './overlay/top-layer';
export * from './table/virtual-table';
<<<<<<< HEAD
export * from './form/form-state';
export * from './form/save-key';
export * from './form/leave-question';
export * from './form/form-host';
export * from './download/save-file';
export * from './download/download.service';
=======
export * from './offline-read';
>>>>>>> issue-28

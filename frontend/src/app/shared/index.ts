export * from './dialog/dialog-frame';
export * from './dialog/kit-dialog.service';
export * from './form/form-field';
export * from './input/decimal-entry';
export * from './input/money-input';
export * from './input/quantity-input';
export * from './overlay/popover';
export * from './table/virtual-table';

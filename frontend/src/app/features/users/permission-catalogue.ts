import catalogue from '../../../../../schema/permission_catalogue.json';
import { PermissionGroup } from './permission-types';

/** Every permission code the shop knows, by group, in the order the editor shows them. */
export const PERMISSION_GROUPS: readonly PermissionGroup[] = catalogue;

/*
 * Resource ids shared by the .rc files and the code.
 */
#ifndef RESOURCES_RESOURCE_IDS_H
#define RESOURCES_RESOURCE_IDS_H

/* String ids of the cancel notice; error descriptions use their status. */
#define IDS_CANCELED_TEXT 4097
#define IDS_CANCELED_CAPTION 4098
#define IDS_UNDEFINED_ERROR 65535

#endif /* RESOURCES_RESOURCE_IDS_H */

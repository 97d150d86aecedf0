/*
 * Defines the defaulted constructor and destructor outside the class definition.
 */
#include "writer/movie_writer.h"

MovieWriter::MovieWriter() = default;
MovieWriter::~MovieWriter() = default;
